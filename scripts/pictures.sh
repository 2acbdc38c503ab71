#!/usr/bin/env bash
# Remakes the README's pictures from the real dialog and report on the demo database: all
# three show the main job's trial balance (company 1, branches 0, 1 and 2, March 2024).
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
mkdir -p out docs
[ -f out/demo.db ] || ./build/bin/balancete seed out/demo.db
./build/bin/balancete snapshot --db out/demo.db --out docs --empresa 1 --filiais 0,1,2
rm -rf out/pages
./build/bin/balancete report --db out/demo.db --empresa 1 --filiais 0,1,2 --mes 3 --ano 2024 --png out/pages
cp out/pages/page-001.png docs/report-page.png
