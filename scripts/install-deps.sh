#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quick when
# everything is present: apt-get update runs only when something is missing.
# `--bench` adds the peer program the benchmarks compare drawing with (QGIS);
# the build and the tests never need it.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5sql5-sqlite qttools5-dev-tools qttools5-dev qttranslations5-l10n
  libgdal-dev gdal-bin python3-gdal
  libproj-dev proj-bin proj-data
  libgeos-dev
  libsqlite3-dev sqlite3 libspatialite-dev libsqlite3-mod-spatialite spatialite-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeotranz3-dev libgeographiclib-dev geographiclib-tools
  libxml2-utils librsvg2-bin fonts-dejavu-core fonts-font-awesome python3-fonttools
  xvfb xauth xdotool imagemagick libxcb1-dev fonts-crosextra-carlito
  libexif-dev libimage-exiftool-perl exiv2
  python3-sqlglot python3-ezdxf
  mapserver-bin python3-owslib
  python3-dev
  poppler-utils
  python3-mapproxy mapproxy
  python3-pyside2.qtcore python3-pyside2.qtgui python3-pyside2.qtwidgets python3-pyside2.qtsql
  python3-pyside2.qtprintsupport python3-pyside2.qttest
  python3-shapely python3-pyproj
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(qgis python3-qgis)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
