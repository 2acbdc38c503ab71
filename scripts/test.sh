#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# A runtime folder of the run's own when the session has none, removed at the end.
made_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  made_runtime="$XDG_RUNTIME_DIR"
fi
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
trap 'if [ -n "$made_runtime" ]; then rm -rf "$made_runtime"; fi' EXIT
# The build adds the tests and benchmarks to what the demo built with the same flags.
./scripts/build.sh
# The tests start their own PostgreSQL clusters (CTest fixtures pg_cluster and pg_standby)
# and stop them at the end; this stops them also when ctest itself is interrupted.
trap './scripts/pg-cluster.sh stop build/pg-cluster >/dev/null 2>&1 || true; ./scripts/pg-cluster.sh stop build/pg-standby >/dev/null 2>&1 || true; if [ -n "$made_runtime" ]; then rm -rf "$made_runtime"; fi' EXIT
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)
