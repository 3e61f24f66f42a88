#!/usr/bin/env bash
# Install-and-consume test: builds and installs sked into a temporary prefix (once static,
# once shared), then builds the two consumers of examples/ from a copy outside the tree —
# a C++ project through find_package(sked), a C program through pkg-config — and runs
# them, and runs the installed command-line tool. The shared build must export only the
# public API. Exits non-zero on the first failure.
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
FOO:bar
END:VEVENT
END:VCALENDAR
'

for variant in static shared; do
  shared=OFF
  [ "$variant" = shared ] && shared=ON
  prefix=$work/prefix-$variant
  build=$work/build-$variant

  step "$variant: build and install into $prefix"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
    -DSKED_BUILD_TESTS=OFF -DSKED_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/cmake-$variant.log" 2>&1 \
    || { cat "$work/cmake-$variant.log" >&2; fail "$variant: configure"; }
  cmake --build "$build" -j"$jobs" >"$work/build-$variant.log" 2>&1 \
    || { tail -50 "$work/build-$variant.log" >&2; fail "$variant: build"; }
  cmake --install "$build" >"$work/install-$variant.log" 2>&1 \
    || { cat "$work/install-$variant.log" >&2; fail "$variant: install"; }

  # What the prefix must (and must not) hold.
  inc=$prefix/include/sked
  for h in sked.h sked.hpp skeddefs.h skedcomponent.h skedparser.h; do
    [ -f "$inc/$h" ] || fail "$variant: $inc/$h not installed"
  done
  if ls "$inc" | grep -E '(_internal\.h|^skedinternal\.h)$' >/dev/null; then
    fail "$variant: library-private headers installed: $(ls "$inc" | grep -E '_internal\.h|skedinternal\.h' | tr '\n' ' ')"
  fi
  pcdir=$(dirname "$(find "$prefix" -name sked.pc -path '*pkgconfig*' | head -1)")
  [ -f "$pcdir/sked.pc" ] || fail "$variant: sked.pc not installed"
  [ -n "$(find "$prefix" -name skedConfig.cmake)" ] || fail "$variant: skedConfig.cmake not installed"
  [ -n "$(find "$prefix" -name skedConfigVersion.cmake)" ] || fail "$variant: skedConfigVersion.cmake not installed"
  libdir=$(dirname "$(find "$prefix" -name 'libsked.*' | head -1)")
  [ -d "$libdir" ] || fail "$variant: libsked not installed"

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

  step "$variant: C consumer through pkg-config"
  PKG_CONFIG_PATH="$pcdir" make -C "$consumers/consumer-pkgconfig" >"$work/consumer-pc-$variant.log" 2>&1 \
    || { cat "$work/consumer-pc-$variant.log" >&2; fail "$variant: pkg-config consumer: build"; }
  # -L alone records no run path: the loader is told where a shared libsked is.
  out=$(LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$consumers/consumer-pkgconfig/consumer") || fail "$variant: pkg-config consumer exited $?"
  grep -qx 'Team lunch' <<<"$out" || fail "$variant: pkg-config consumer printed: $out"
  grep -qx '0 errors' <<<"$out" || fail "$variant: pkg-config consumer printed: $out"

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
  grep -qF "$work/check.ics: VCALENDAR/VEVENT[1]: Parse error in property name: 'FOO'" <<<"$out" \
    || fail "$variant: sked check printed: $out"
  "$tool" fmt --strip-errors "$work/check.ics" | grep -qx 'END:VCALENDAR' || fail "$variant: sked fmt"
done

step "passed"
