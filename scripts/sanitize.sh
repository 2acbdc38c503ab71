#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs it. Any report of either sanitizer fails the test that caused it.
# Extra CMake arguments pass through.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh
# -O1 with line tables: a quick build whose reports still name file and line.
flags="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELOR_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" "$@" >/dev/null
cmake --build build-asan -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# The PostgreSQL tests start their own clusters (CTest fixtures pg_cluster and pg_standby,
# state in build-asan/pg-cluster and build-asan/pg-standby); this stops them also when ctest
# itself is interrupted.
trap './scripts/pg-cluster.sh stop build-asan/pg-cluster >/dev/null 2>&1 || true; ./scripts/pg-cluster.sh stop build-asan/pg-standby >/dev/null 2>&1 || true' EXIT
(cd build-asan && ctest --output-on-failure -j"$(nproc)" --timeout 1200 -E '^format_check$')
