#!/usr/bin/env bash
# Checks that the crate's build script compiles the C++ core with the compiler,
# flags and archiver the environment names, the way Rust build scripts read them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/build-script"
rm -rf "$work" && mkdir -p "$work"
target=$(rustc -vV | sed -n 's/^host: //p')
target_underscored=${target//-/_}

# Wrappers that record each call, then run the real tools.
cat > "$work/cxx" <<WRAP
#!/bin/sh
echo "\$*" >> "$work/cxx.log"
exec c++ "\$@"
WRAP
cat > "$work/ar" <<WRAP
#!/bin/sh
echo "\$*" >> "$work/ar.log"
exec ar "\$@"
WRAP
chmod +x "$work/cxx" "$work/ar"

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "PASS $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

# The core sources that the compiles in LOG read, one per line: each compiled
# file, or the sources that a generated unit includes.
compiled_sources() {  # compiled_sources LOG
  sed -n 's/.* -c \([^ ]*\) .*/\1/p' "$1" | while read -r file; do
    case "$file" in
      */ravelin-objects/*) sed -n 's/^#include "\(.*\)"$/\1/p' "$file" ;;
      *) echo "$file" ;;
    esac
  done | sed "s|^$root/||" | sort
}
# The directories of core-sources.txt, and the sources and headers in them.
source_dirs=$(grep -v '^#' "$root/core-sources.txt" | grep .)
in_source_dirs() {  # in_source_dirs EXTENSION...
  (cd "$root" && for dir in $source_dirs; do
    for extension in "$@"; do ls "$dir"/*."$extension" 2>/dev/null || true; done
  done) | sort
}
sources=$(in_source_dirs cpp)
count=$(echo "$sources" | wc -l)

# Cargo.toml's `include` cannot read that list: it must package the same
# C++ files, and none of the standalone backing's.
packaged=$(cd "$root" && cargo package --list --offline --allow-dirty --quiet -p ravelin \
  --target-dir "$work/package" | grep -E '\.(cpp|h)$' | sort)
check "Cargo.toml packages the C++ of core-sources.txt's directories, and no other" \
  test "$packaged" = "$(in_source_dirs cpp h)"

# Target-suffixed forms, as a build script reads them for TARGET == HOST.
# Three jobs: the sources go into three translation units.
env CXX_"$target_underscored"="$work/cxx" CXXFLAGS_"$target"="-DRAVELIN_BUILD_PROBE=1" \
  AR_"$target_underscored"="$work/ar" \
  cargo build -j 3 --release --quiet --manifest-path "$root/Cargo.toml" -p ravelin \
  --target-dir "$work/target" 2>"$work/build.err" || { cat "$work/build.err"; exit 1; }

check "CXX_<target> compiles every core source ($count) once, in 3 units" \
  test "$(compiled_sources "$work/cxx.log")" = "$sources" -a "$(grep -c -- ' -c ' "$work/cxx.log")" -eq 3
check "CXXFLAGS_<target> reaches every compile" \
  test "$(grep -c -- '-DRAVELIN_BUILD_PROBE=1' "$work/cxx.log")" -eq 3
check "C++17, position-independent, optimised for a release build" \
  test "$(grep -- '-std=c++17' "$work/cxx.log" | grep -- '-fPIC' | grep -c -- '-O3')" -eq 3
check "AR_<target> builds the archive" grep -q 'ravelin_core' "$work/ar.log"
check "no standalone-backing source is compiled" bash -c "! grep -q standalone '$work/cxx.log'"

# One job: every source in one translation unit, which the real compiler
# takes without a clash between the sources' internal names.
: > "$work/cxx.log"
env CXX="$work/cxx" CXXFLAGS="-Werror" \
  cargo build -j 1 --quiet --manifest-path "$root/Cargo.toml" -p ravelin \
  --target-dir "$work/one" 2>"$work/one.err" || cat "$work/one.err"
check "under -j 1, one unit of every source compiles cleanly with -Werror" \
  test "$(compiled_sources "$work/cxx.log")" = "$sources" -a "$(grep -c -- ' -c ' "$work/cxx.log")" -eq 1

# A dev build: cargo asks for no optimisation, the core still gets -Og, and
# the user's flags come after ours so that they win. Under -j 2 the build
# script runs two compiles at once, never more.
cat > "$work/cxx-timed" <<WRAP
#!/bin/sh
echo "start \$(date +%s.%N) \$*" >> "$work/timed.log"
c++ "\$@"; status=\$?
echo "end \$(date +%s.%N)" >> "$work/timed.log"
exit \$status
WRAP
chmod +x "$work/cxx-timed"
env CXX="$work/cxx-timed" CXXFLAGS="-O0" \
  cargo build -j 2 --quiet --manifest-path "$root/Cargo.toml" -p ravelin \
  --target-dir "$work/dev" 2>"$work/dev.err" || { cat "$work/dev.err"; exit 1; }
check "a dev build compiles the core at -Og, then the user's -O0" \
  test "$(grep -c -- ' -Og .* -O0 -c ' "$work/timed.log")" -eq 2
most_at_once=$(sort -k2 -n "$work/timed.log" | awk '$1 == "start" { n++ } $1 == "end" { n-- }
  n > most { most = n } END { print most }')
check "under -j 2, two compiles at once ($most_at_once)" test "$most_at_once" -eq 2

# A compiler that is not there fails the build with a message that says so.
if env CXX=/nonexistent/c++ cargo build --quiet --manifest-path "$root/Cargo.toml" -p ravelin \
  --target-dir "$work/missing" 2>"$work/missing.err"; then
  echo "FAIL a missing compiler fails the build"; failures=$((failures + 1))
else
  check "a missing compiler fails the build with a clear message" \
    grep -q 'the C++ compiler `/nonexistent/c++` (from CXX) was not found' "$work/missing.err"
  # Cargo prints a failed script's stdout before its stderr: nothing may come first.
  check "the missing compiler is the first thing the build script says" \
    bash -c "! grep -q -e '--- stdout' -e 'cargo:' '$work/missing.err'"
fi

# Cross-compiling: a proc-macro crate is built for the build machine, whose
# HOST_CXX wins over a CXX meant for the target. The target needs no standard
# library here, as nothing is built for it.
cross=aarch64-unknown-linux-gnu
[ "$target" = "$cross" ] && cross=x86_64-unknown-linux-gnu
: > "$work/cxx.log"
if env CXX=/nonexistent/c++ HOST_CXX="$work/cxx" cargo build --quiet --manifest-path "$root/Cargo.toml" \
  -p ravelin --target "$cross" --target-dir "$work/cross" 2>"$work/cross.err"; then
  check "cargo build --target $cross compiles the core with HOST_CXX, not CXX" \
    test "$(compiled_sources "$work/cxx.log")" = "$sources"
else
  cat "$work/cross.err"
  echo "FAIL cargo build --target $cross with HOST_CXX set"; failures=$((failures + 1))
fi

# The script run alone, with stand-in tools, for what cargo on this machine cannot show.
python3 "$root/tests/build/check_build_script_env.py" || failures=$((failures + 1))

[ "$failures" -eq 0 ] || { echo "$failures build-script check(s) failed"; exit 1; }
