#!/usr/bin/env bash
# Install-and-consume test, following the README's commands: the static library is built with
# the default preset in the source tree and installed with `cmake --install build --prefix`,
# the shared one likewise from a build of its own; each prefix is then used from copies of
# examples/ outside the tree — a C++ project through find_package(sked), C and C++ programs
# through pkg-config (also after the prefix has been moved elsewhere) — and the installed
# command-line tool is run. Last, a parent project without GoogleTest adds the source tree
# as a subdirectory. The shared build must export only the public API. Exits non-zero on
# the first failure.
#
# Environment: SKED_SOURCE_DIR (default: this script's repository), JOBS (default 4),
# KEEP=1 keeps the temporary directory.
set -euo pipefail

src=$(cd "${SKED_SOURCE_DIR:-$(dirname "$0")/..}" && pwd)
jobs=${JOBS:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/sked-install-test.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "install test: keeping $work"
else
  trap 'rm -rf "$work"' EXIT
fi

fail() { echo "install test: FAIL: $*" >&2; exit 1; }
step() { echo "== install test: $*"; }

calendar='BEGIN:VCALENDAR
VERSION:2.0
BEGIN:VEVENT
SUMMARY:Install check
DTSTART:notadate
END:VEVENT
END:VCALENDAR
'

for variant in static shared; do
  shared=OFF
  [ "$variant" = shared ] && shared=ON
  prefix=$work/prefix-$variant
  build=$work/build-$variant

  step "$variant: build and install into $prefix"
  if [ "$variant" = static ]; then
    # The README's commands, as written.
    (cd "$src" && cmake --preset default && cmake --build --preset default) >"$work/build-$variant.log" 2>&1 \
      || { tail -50 "$work/build-$variant.log" >&2; fail "$variant: cmake --preset default && cmake --build --preset default"; }
    build=$src/build
  else
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
      -DSKED_BUILD_TESTS=OFF -DSKED_BUILD_BENCH=OFF >"$work/cmake-$variant.log" 2>&1 \
      || { cat "$work/cmake-$variant.log" >&2; fail "$variant: configure"; }
    cmake --build "$build" -j"$jobs" >"$work/build-$variant.log" 2>&1 \
      || { tail -50 "$work/build-$variant.log" >&2; fail "$variant: build"; }
  fi
  cmake --install "$build" --prefix "$prefix" >"$work/install-$variant.log" 2>&1 \
    || { cat "$work/install-$variant.log" >&2; fail "$variant: install"; }

  # What the prefix must (and must not) hold: every header sked.h includes, no private one.
  inc=$prefix/include/sked
  for h in sked.h sked.hpp $(sed -n 's/^#include "\(.*\)"$/\1/p' "$src/src/libsked/sked.h"); do
    [ -f "$inc/$h" ] || fail "$variant: $inc/$h not installed"
  done
  if ls "$inc" | grep -E '(_internal\.h|^skedinternal\.h)$' >/dev/null; then
    fail "$variant: library-private headers installed: $(ls "$inc" | grep -E '_internal\.h|skedinternal\.h' | tr '\n' ' ')"
  fi
  # The README's pkg-config directory.
  pcdir=$prefix/lib/pkgconfig
  [ -f "$pcdir/sked.pc" ] || fail "$variant: $pcdir/sked.pc not installed"
  grep -q '^prefix=${pcfiledir}/' "$pcdir/sked.pc" || fail "$variant: sked.pc is not relocatable: $(grep '^prefix=' "$pcdir/sked.pc")"
  [ -n "$(find "$prefix" -name skedConfig.cmake)" ] || fail "$variant: skedConfig.cmake not installed"
  [ -n "$(find "$prefix" -name skedConfigVersion.cmake)" ] || fail "$variant: skedConfigVersion.cmake not installed"
  libdir=$(dirname "$(find "$prefix" -name 'libsked.*' | head -1)")
  [ -d "$libdir" ] || fail "$variant: libsked not installed"

  if [ "$variant" = static ]; then
    # Only public names (sked*, pvl_*, the name tables) or sked:: names may be global.
    archive=$(find "$libdir" -name 'libsked.a' | head -1)
    [ -n "$archive" ] || fail "static: no libsked.a"
    cmake -DNM="$(command -v nm)" -DLIB="$archive" -P "$src/tests/check_globals.cmake" >"$work/globals.log" 2>&1 \
      || { cat "$work/globals.log" >&2; fail "static: stray global symbols in libsked.a"; }
  fi

  if [ "$variant" = shared ]; then
    so=$(find "$libdir" -name 'libsked.so*' -type f | head -1)
    [ -n "$so" ] || fail "shared: no libsked.so"
    nm -D --defined-only "$so" | awk '{print $NF}' >"$work/exported.txt"
    grep -qx skedparser_parse "$work/exported.txt" || fail "shared: skedparser_parse is not exported"
    grep -qx skedcomponent_new "$work/exported.txt" || fail "shared: skedcomponent_new is not exported"
    # Internal symbols: the library's C++ namespace and the value grammar's yy* names.
    if grep -E '^(_ZN4sked|_ZNK4sked|yy|_Z.*4sked6detail)' "$work/exported.txt" >"$work/leaked.txt"; then
      fail "shared: internal symbols exported: $(head -5 "$work/leaked.txt" | tr '\n' ' ')"
    fi
  fi

  # Consumers, from a copy outside the source and build trees.
  consumers=$work/consumers-$variant
  cp -RL "$src/examples" "$consumers"

  step "$variant: C++ consumer through find_package(sked)"
  cmake -S "$consumers/consumer-cmake" -B "$consumers/consumer-cmake/build" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer-cmake-$variant.log" 2>&1 \
    || { cat "$work/consumer-cmake-$variant.log" >&2; fail "$variant: find_package consumer: configure"; }
  cmake --build "$consumers/consumer-cmake/build" >>"$work/consumer-cmake-$variant.log" 2>&1 \
    || { cat "$work/consumer-cmake-$variant.log" >&2; fail "$variant: find_package consumer: build"; }
  out=$("$consumers/consumer-cmake/build/consumer") || fail "$variant: find_package consumer exited $?"
  grep -qx 'Team lunch' <<<"$out" || fail "$variant: find_package consumer printed: $out"
  grep -qx '0 errors' <<<"$out" || fail "$variant: find_package consumer printed: $out"

  step "$variant: C and C++ consumers through pkg-config (the README's command)"
  PKG_CONFIG_PATH="$pcdir" make -C "$consumers/consumer-pkgconfig" >"$work/consumer-pc-$variant.log" 2>&1 \
    || { cat "$work/consumer-pc-$variant.log" >&2; fail "$variant: pkg-config consumer: build"; }
  (cd "$consumers" && PKG_CONFIG_PATH="$pcdir" && export PKG_CONFIG_PATH &&
     cc -std=c11 -o hello_c hello.c $(pkg-config --cflags --libs sked) &&
     c++ -std=c++17 -o hello_cxx hello.cpp $(pkg-config --cflags --libs sked)) >>"$work/consumer-pc-$variant.log" 2>&1 \
    || { cat "$work/consumer-pc-$variant.log" >&2; fail "$variant: cc/c++ with \$(pkg-config --cflags --libs sked)"; }
  # -L alone records no run path: the loader is told where a shared libsked is.
  for exe in consumer-pkgconfig/consumer hello_c hello_cxx; do
    out=$(LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$consumers/$exe") || fail "$variant: $exe exited $?"
    grep -qx 'Team lunch' <<<"$out" || fail "$variant: $exe printed: $out"
    grep -qx '0 errors' <<<"$out" || fail "$variant: $exe printed: $out"
  done

  step "$variant: pkg-config after moving the prefix"
  moved=$work/moved-$variant
  cp -R "$prefix" "$moved"
  (cd "$consumers" && PKG_CONFIG_PATH="$moved/lib/pkgconfig" && export PKG_CONFIG_PATH &&
     cc -std=c11 -o hello_moved hello.c $(pkg-config --cflags --libs sked)) >>"$work/consumer-pc-$variant.log" 2>&1 \
    || { cat "$work/consumer-pc-$variant.log" >&2; fail "$variant: pkg-config consumer of the moved prefix"; }
  rm -rf "$prefix.away" && mv "$prefix" "$prefix.away"
  out=$(LD_LIBRARY_PATH="$moved/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$consumers/hello_moved") || { mv "$prefix.away" "$prefix"; fail "$variant: moved consumer exited $?"; }
  mv "$prefix.away" "$prefix"
  grep -qx 'Team lunch' <<<"$out" || fail "$variant: moved consumer printed: $out"

  step "$variant: installed command-line tool (run without a library path)"
  tool=$prefix/bin/sked
  [ -x "$tool" ] || fail "$variant: $tool not installed"
  "$tool" --version >/dev/null || fail "$variant: sked --version"
  printf '%s' "$calendar" >"$work/check.ics"
  set +e
  out=$("$tool" check "$work/check.ics")
  code=$?
  set -e
  [ "$code" = 1 ] || fail "$variant: sked check exited $code, expected 1"
  grep -qF "VCALENDAR/VEVENT[1]: Can't parse as DATE-TIME value in DTSTART property" <<<"$out" \
    && grep -qF "$work/check.ics:" <<<"$out" \
    || fail "$variant: sked check printed: $out"
  "$tool" fmt --strip-errors "$work/check.ics" | tr -d '\r' | grep -qx 'END:VCALENDAR' || fail "$variant: sked fmt"
done

step "sked as a subdirectory of a parent project without GoogleTest"
parent=$work/parent
cp -RL "$src/examples" "$parent"
cmake -S "$parent/consumer-subdirectory" -B "$parent/build" -DSKED_SOURCE_DIR="$src" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/parent.log" 2>&1 \
  || { cat "$work/parent.log" >&2; fail "subdirectory: configure"; }
cmake --build "$parent/build" -j"$jobs" >>"$work/parent.log" 2>&1 \
  || { tail -50 "$work/parent.log" >&2; fail "subdirectory: build"; }
for exe in consumer_c consumer_cxx; do
  out=$("$parent/build/$exe") || fail "subdirectory: $exe exited $?"
  grep -qx 'Team lunch' <<<"$out" || fail "subdirectory: $exe printed: $out"
done
# Only the library: no tests, tool or demo built into the parent, nothing installed with it.
for t in usecases sked-tool test_parser; do
  ! cmake --build "$parent/build" --target help | grep -qw "$t" || fail "subdirectory: target $t exists in the parent"
done
cmake --install "$parent/build" --prefix "$work/parent-prefix" >>"$work/parent.log" 2>&1 || true
[ ! -e "$work/parent-prefix" ] || [ -z "$(find "$work/parent-prefix" -type f)" ] \
  || fail "subdirectory: the parent's install installs sked: $(find "$work/parent-prefix" -type f | head -3 | tr '\n' ' ')"

step "passed"
