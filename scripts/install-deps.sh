#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, and any packages given
# as arguments (scripts/fuzz.sh adds libFuzzer's). Does nothing when everything is already present.
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

# GCC and clang: scripts/test.sh builds the whole tree with each.
PACKAGES=(
  build-essential clang cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpulse-dev libgles-dev libegl-dev libgl1-mesa-dri mesa-utils-bin
  zlib1g-dev libpng-dev libjpeg-dev libwebp-dev libtiff-dev
  libtinyxml2-dev libminizip-dev rapidjson-dev libcjson-dev libcurl4-openssl-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev libicu-dev
  fonts-dejavu-core fonts-noto-cjk fonts-tlwg-loma-otf
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  tiled
  python3 openssl
  # The sources the tests' locales (a comma or a two-byte decimal point) are made from.
  locales
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root (or install them with apt-get) and try again" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
