#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo database and runs the main job: the
# trial balance of March 2024 of the demo company, as PDF and xlsx, then (on a desktop)
# the host program with the module.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Only what the main job needs: the command line, the host and the module it loads.
./scripts/build.sh balancete_cli velor-host balancete_module
mkdir -p out
rm -f out/demo.db
./build/bin/balancete seed out/demo.db
./build/bin/balancete trial-balance --db out/demo.db --empresa 1 --filiais 0,1,2 --mes 3 --ano 2024
./build/bin/balancete report --db out/demo.db --empresa 1 --filiais 0,1,2 --mes 3 --ano 2024 \
  --pdf out/balancete-2024-03.pdf
./build/bin/balancete report --db out/demo.db --empresa 1 --filiais 0,1,2 --mes 3 --ano 2024 \
  --xlsx out/balancete-2024-03.xlsx
echo "Gravados: out/balancete-2024-03.pdf e out/balancete-2024-03.xlsx"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./build/bin/velor-host --db out/demo.db
fi
