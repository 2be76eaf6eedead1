#!/usr/bin/env bash
# Builds the two Debian packages (halvoran-cli without Qt, halvoran-config
# depending on it), checks them with lintian, desktop-file-validate and
# appstreamcli, installs them with apt and runs the installed programs as
# ordinary users, each with a HOME of its own:
#   - halvoran-cli, installed alone, fetches a page from halvoran-sim over a
#     pty; its settings and page cache land under that HOME and nowhere else;
#     its serve answers the page at the address it prints;
#   - halvoran-config starts offscreen and shows its welcome page (read
#     through the browser engine's remote debugging port), with the engine's
#     sandbox on;
#   - a second user's copy starts while the first runs, with no runtime
#     folder in either environment: the single-instance lock is per user.
# Needs root (apt, users). Leaves the machine as it found it.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "package_test: $*"; }
fail() { echo "package_test: FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (installs the package and adds users)"

users=(halvoran-ci1 halvoran-ci2)
work=$(mktemp -d /tmp/halvoran-package-test.XXXXXX)
chmod 755 "$work"
installed_before=()
for package in halvoran-cli halvoran-config; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" && installed_before+=("$package")
done
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for user in "${users[@]}"; do
        if id "$user" >/dev/null 2>&1; then
            # What the windows leave in the shared folders (Qt's runtime folder, upload folders).
            find /tmp /var/tmp /dev/shm -xdev -user "$user" -delete 2>/dev/null || true
            userdel "$user" 2>/dev/null || say "could not remove user $user"
        fi
    done
    rm -rf "$work"
    for package in halvoran-config halvoran-cli; do
        if [[ " ${installed_before[*]} " != *" $package "* ]] && dpkg-query -W "$package" >/dev/null 2>&1; then
            apt-get remove -y -qq -o DPkg::Lock::Timeout=600 "$package" >/dev/null || true
        fi
    done
}
trap cleanup EXIT

# --- the packages and their metadata ---
arch=$(dpkg --print-architecture)
rm -f build/halvoran-*_"$arch".deb
(cd build && cpack -G DEB >/dev/null)
cli_deb=$(ls build/halvoran-cli_*_"$arch".deb)
desktop_deb=$(ls build/halvoran-config_*_"$arch".deb)
say "built $cli_deb and $desktop_deb"
lintian --fail-on error --tag-display-limit 0 "$cli_deb" "$desktop_deb"
desktop-file-validate packaging/com.halvoran.ConfigTool.desktop
appstreamcli validate --no-net packaging/com.halvoran.ConfigTool.metainfo.xml
say "lintian, desktop-file-validate and appstreamcli validate pass"
if dpkg-deb -f "$cli_deb" Depends | grep -Eiq "qt|webengine"; then
    fail "halvoran-cli depends on Qt: $(dpkg-deb -f "$cli_deb" Depends)"
fi
dpkg-deb -f "$desktop_deb" Depends | grep -q "halvoran-cli (= " || fail "halvoran-config does not depend on halvoran-cli"
if dpkg-deb -c "$cli_deb" | grep -q "halvoran-config"; then fail "halvoran-cli holds the desktop program"; fi
say "halvoran-cli needs no Qt; halvoran-config depends on it"

apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --reinstall "$@" >/dev/null
}
# The command-line package alone first, as on a server.
dpkg-query -W halvoran-config >/dev/null 2>&1 && apt-get remove -y -qq -o DPkg::Lock::Timeout=600 halvoran-config >/dev/null
apt_install "./$cli_deb"
for program in halvoran-cli halvoran-sim; do
    [ "$(/usr/bin/$program --version)" = "$program 1.5" ] || fail "$program --version"
done
[ ! -e /usr/bin/halvoran-config ] || fail "halvoran-config is there without its package"
say "halvoran-cli installed alone; --version answers on both programs"

# --- ordinary users with HOMEs of their own ---
for user in "${users[@]}"; do
    id "$user" >/dev/null 2>&1 && fail "user $user exists already"
    useradd --no-create-home --home-dir "$work/$user" --shell /usr/sbin/nologin "$user"
    install -d -o "$user" -g "$user" -m 700 "$work/$user"
done
# Runs a command as user in a clean environment: no XDG_RUNTIME_DIR (as
# after su or sudo), only HOME, PATH and what is passed. Started in the
# background, $! is runuser's pid, and runuser passes SIGTERM on to the command.
as_user() {
    local user=$1
    shift
    runuser -u "$user" -- env -i HOME="$work/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
as_user_in_background() {
    local user=$1 log=$2
    shift 2
    runuser -u "$user" -- env -i HOME="$work/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" >"$log" 2>&1 &
    pids+=($!)
}

user=${users[0]}
home=$work/$user
marker=$work/started
touch "$marker"
as_user_in_background "$user" "$work/sim.out" halvoran-sim --pty --link "$home/p1tty" --quiet
for _ in $(seq 50); do [ -e "$home/p1tty" ] && break; sleep 0.1; done
[ -e "$home/p1tty" ] || fail "halvoran-sim did not start"

as_user "$user" halvoran-cli --interface com --device "$home/p1tty" get /status.htm >"$work/status.htm" 2>"$work/cli.err" ||
    fail "halvoran-cli get /status.htm: $(cat "$work/cli.err")"
grep -qi "<html" "$work/status.htm" || fail "halvoran-cli printed no page"
settings=$home/.config/halvoran/sysinfo.inf
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q "PORT=002" "$settings" || fail "the settings file does not hold the COM connection"
for file in homepage.html css.css title1.gif printer.gif status.htm; do
    [ -f "$home/.cache/halvoran/p1/$file" ] || fail "page cache lacks $file"
done
cmp -s /usr/share/halvoran/p1/css.css "$home/.cache/halvoran/p1/css.css" || fail "page cache not seeded from /usr/share"
# Everything the user wrote lies under their HOME.
elsewhere=$(find / /tmp /var/tmp /dev/shm /run -xdev -user "$user" ! -path "$home" ! -path "$home/*" 2>/dev/null || true)
[ -z "$elsewhere" ] || fail "files written outside $home: $elsewhere"
[ -z "$(find /usr/share/halvoran /usr/bin -newer "$marker" 2>/dev/null)" ] || fail "installed files changed"
say "halvoran-cli as $user: page fetched over a pty; state only under its HOME"

# serve prints its address and answers the page there.
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    halvoran-cli --interface com --device "$home/p1tty" serve >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
pids+=("$serve_pid")
for _ in $(seq 50); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
address=$(head -1 "$work/serve.out")
[[ "$address" =~ ^http://127\.0\.0\.1:[0-9]+/[0-9a-f]{32}/app/$ ]] || fail "serve printed '$address': $(cat "$work/serve.err")"
curl -sf "$address" | grep -q '<iframe id="Browser"' || fail "serve does not answer its page"
kill -TERM "$serve_pid"
wait "$serve_pid" && status=0 || status=$?
[ "$status" = 143 ] || fail "serve ended with $status on SIGTERM: $(cat "$work/serve.err")"
say "halvoran-cli serve as $user: page answered at the printed address; SIGTERM ends it"

# --- the desktop package on top ---
apt_install "./$desktop_deb"
[ "$(/usr/bin/halvoran-config --version)" = "halvoran-config 1.5" ] || fail "halvoran-config --version"
say "halvoran-config installed on top of halvoran-cli"

# --- the desktop program, offscreen ---
# Chromium's sandbox needs unprivileged user namespaces; some containers forbid them.
sandbox_env=()
if ! as_user "$user" unshare --user --map-root-user --pid --net --fork true 2>"$work/userns.err"; then
    say "NOTE: this machine gives an ordinary user no user namespaces ($(head -1 "$work/userns.err")):"
    say "NOTE: QtWebEngine's sandbox cannot run here, so this check runs halvoran-config with"
    say "NOTE: QTWEBENGINE_DISABLE_SANDBOX=1. On a desktop the sandbox stays on."
    sandbox_env=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi

# Starts the installed window as a user and waits until its browser shows the
# welcome page; the remote debugging port lists the pages the engine shows.
start_window() {
    local user=$1 port=$2
    as_user_in_background "$user" "$work/$user.window.log" QT_QPA_PLATFORM=offscreen \
        QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" "${sandbox_env[@]}" halvoran-config
    for _ in $(seq 150); do
        if curl -s "http://127.0.0.1:$port/json/list" 2>/dev/null |
            grep -q '"url": *"http://127.0.0.1:[0-9]*/[^"]*/p1/welcome_local.htm"'; then
            curl -s "http://127.0.0.1:$port/json/list" | grep -q '"title": *"Halvoran Printer Config Tool"' && return 0
        fi
        sleep 0.2
    done
    cat "$work/$user.window.log" >&2
    fail "halvoran-config as $user did not show its welcome page"
}
start_window "${users[0]}" 9301
if [ ${#sandbox_env[@]} -eq 0 ] && grep -q "Sandboxing disabled" "$work/${users[0]}.window.log"; then
    fail "the browser engine's sandbox was turned off for an ordinary user"
fi
[ -f "$home/.cache/halvoran/p1/welcome_local.htm" ] || fail "welcome page not written into the user's page cache"
say "halvoran-config as ${users[0]}: welcome page shown$([ ${#sandbox_env[@]} -eq 0 ] && echo ', sandbox on')"

# A second user is not locked out by the first one's copy.
start_window "${users[1]}" 9302
[ -f "$work/${users[1]}/.cache/halvoran/veskor_webpanel" ] || fail "second user's lock not in its own cache folder"
say "halvoran-config as ${users[1]} runs beside ${users[0]}'s copy: the lock is per user"
say "all package checks pass"
