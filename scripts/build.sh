#!/usr/bin/env bash
# Configures ./build and builds the targets named as arguments, or everything when none.
# One set of flags (RelWithDebInfo, warnings as errors) for every caller, so the demo's
# build and the test suite's build share their objects: the second only adds what the
# first did not need.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOR_WERROR=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
