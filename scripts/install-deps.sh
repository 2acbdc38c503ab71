#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the main job need.
set -euo pipefail
PKGS=(g++ cmake make pkgconf libgtest-dev qt6-base-dev libsqlite3-dev libxlsxwriter-dev
      libxkbcommon-dev fonts-liberation poppler-utils python3-openpyxl unzip xdg-utils
      clang-format postgresql-15 postgresql-15-orafce libpq-dev
      qt6-translations-l10n xvfb xauth ccache)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
