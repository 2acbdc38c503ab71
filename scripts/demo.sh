#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo database and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
mkdir -p out
rm -f out/demo.db
./build/bin/balancete seed out/demo.db
./build/bin/balancete balances --db out/demo.db
