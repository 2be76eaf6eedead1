#!/usr/bin/env bash
# Runs `make test` in a Debian 13 (trixie) root: every test, the sanitizer
# run, the fuzz targets and the package built, installed and run as an
# ordinary user, as on a fresh Debian 13 machine.
#
# The root is made once with mmdebstrap (or debootstrap) from Debian's
# archive and kept in $HALVORAN_DEBIAN13_CACHE (default
# /var/tmp/halvoran-debian13) for the next run; each run copies the files git
# tracks in this checkout (as they are on disk) into it and builds from
# scratch. Everything the run mounts (/proc, /sys, a /dev of its own with a
# private devpts, tmpfs /tmp, /run and /dev/shm) lives in a private mount
# namespace, so nothing reaches this machine's own mounts, and goes away
# with it; the trap unmounts it on every way out as well.
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "test-debian13: $*"; }
fail() { echo "test-debian13: FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (makes a root with mmdebstrap, mounts in it)"
cache=${HALVORAN_DEBIAN13_CACHE:-/var/tmp/halvoran-debian13}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$cache/root
mkdir -p "$cache"
# One run at a time per cache.
exec 9>"$cache/lock"
flock 9

if [ ! -e "$root/etc/debian_version" ]; then
    say "making the Debian 13 root in $root"
    # A fresh machine has neither tool: take mmdebstrap from the release's archive.
    if ! command -v mmdebstrap >/dev/null && ! command -v debootstrap >/dev/null; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap
    fi
    rm -rf "$root.new"
    if command -v mmdebstrap >/dev/null; then
        mmdebstrap --variant=apt --include=make,ca-certificates,passwd,mount trixie "$root.new" "$mirror"
    else
        debootstrap --variant=minbase --include=make,ca-certificates,passwd,mount trixie "$root.new" "$mirror"
    fi
    # Packages install without starting their services.
    printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
    chmod 755 "$root.new/usr/sbin/policy-rc.d"
    mv "$root.new" "$root"
fi
[ -x "$root/usr/bin/umount" ] || fail "$root lacks umount: remove it to have it made again"
grep -q "^13" "$root/etc/debian_version" || grep -q trixie "$root/etc/debian_version" ||
    fail "$root is not a Debian 13 root ($(cat "$root/etc/debian_version"))"

src=/srv/halvoran
say "copying the checkout to $root$src"
rm -rf "$root$src"
mkdir -p "$root$src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root$src"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# In a private mount namespace: mount, then run `make test` in a further
# namespace whose root is the Debian 13 root (pivot_root, not chroot, so that
# the browser engine's sandbox can make its user namespace there).
unshare --mount --propagation private -- bash -s "$root" "$src" <<'INNER'
set -euo pipefail
root=$1 src=$2
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
on() {  # on TYPE OPTIONS TARGET
    mount -t "$1" -o "$2" "$1" "$3"
    mounted+=("$3")
}
mount --bind "$root" "$root"
mounted+=("$root")
on proc nosuid,nodev,noexec "$root/proc"
on sysfs ro,nosuid,nodev,noexec "$root/sys"
on tmpfs mode=755,nosuid "$root/dev"
for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
    set -- $node
    mknod -m 666 "$root/dev/$1" "$2" "$3" "$4"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
on devpts newinstance,ptmxmode=0666,mode=620,gid=5 "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
on tmpfs mode=1777,nosuid,nodev "$root/dev/shm"
on tmpfs mode=1777,nosuid,nodev "$root/tmp"
on tmpfs mode=755,nosuid,nodev "$root/run"
mkdir -p "$root/run/lock"
unshare --mount --propagation private -- sh -c '
    cd "$1" && mkdir -p .oldroot && pivot_root . .oldroot && umount -l /.oldroot && rmdir /.oldroot &&
    exec chroot . env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
        sh -c "cd $2 && make test"' sh "$root" "$src"
INNER
say "make test passed in Debian 13"
