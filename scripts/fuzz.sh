#!/usr/bin/env bash
# Runs every fuzz target of build-asan/ for the given number of seconds
# (default 60), each on its own corpus folder in build-asan/fuzz-corpus.
# Fails on the first target that finds a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shopt -s nullglob
targets=(build-asan/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in build-asan/fuzz (run make asan first)" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  corpus="build-asan/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-asan/fuzz-corpus/$name-" "$corpus" 2>"build-asan/fuzz-corpus/$name.log" ||
    { tail -n 40 "build-asan/fuzz-corpus/$name.log" >&2; exit 1; }
done
