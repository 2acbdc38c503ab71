#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
# The build adds the tests and benchmarks to what the demo built with the same flags.
./scripts/build.sh
# The tests start their own PostgreSQL clusters (CTest fixtures pg_cluster and pg_standby)
# and stop them at the end; this stops them also when ctest itself is interrupted.
trap './scripts/pg-cluster.sh stop build/pg-cluster >/dev/null 2>&1 || true; ./scripts/pg-cluster.sh stop build/pg-standby >/dev/null 2>&1 || true' EXIT
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)
