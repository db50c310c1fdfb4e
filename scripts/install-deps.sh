#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need. (apache2-bin, not
# apache2: the tests start their own Apache on 127.0.0.1, and no system service is wanted.)
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libzip-dev libdeflate-dev nlohmann-json3-dev libsimdjson-dev libssl-dev libglib2.0-dev libbrotli-dev
  libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  lighttpd lighttpd-mod-webdav lighttpd-mod-openssl openssl ca-certificates curl
  apache2-bin apache2-utils
  libgtest-dev libgmock-dev clang-format
  zip unzip time strace xvfb x11-utils xdotool imagemagick bubblewrap xdg-dbus-proxy desktop-file-utils
  chromium
  tesseract-ocr-spa tesseract-ocr-eng fonts-dejavu-core
  libxml2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another packaging that already bundles npm.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
