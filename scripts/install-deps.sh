#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need. (apache2-bin, not
# apache2: the tests start their own Apache, nginx and rclone on 127.0.0.1 with configurations
# in their temporary folders, and no system service is wanted: nginx's is kept from starting.)
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libzip-dev libdeflate-dev nlohmann-json3-dev libsimdjson-dev libssl-dev libglib2.0-dev libbrotli-dev
  libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  lighttpd lighttpd-mod-webdav lighttpd-mod-openssl openssl ca-certificates curl
  apache2-bin apache2-utils
  nginx libnginx-mod-http-dav-ext rclone
  libgtest-dev libgmock-dev clang-format
  zip unzip time strace xvfb x11-utils xdotool imagemagick bubblewrap xdg-dbus-proxy desktop-file-utils
  chromium
  tesseract-ocr-spa tesseract-ocr-eng fonts-dejavu-core fonts-noto-color-emoji
  libxml2-utils locales
  sqlite3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another packaging that already bundles npm.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The window's calendar names its months and days from the Spanish locale.
spanish_locale() {
  locale -a 2>/dev/null | grep -qiE '^es_ES\.utf-?8$' && return 0
  echo "Generating the es_ES.UTF-8 locale"
  $SUDO localedef -i es_ES -f UTF-8 es_ES.UTF-8
}

if [ ${#missing[@]} -eq 0 ]; then
  spanish_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# No service a package brings (nginx) starts during the install.
no_services=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  no_services=1
fi
status=0
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
[ -z "$no_services" ] || $SUDO rm -f /usr/sbin/policy-rc.d
[ "$status" -eq 0 ] || exit "$status"
spanish_locale
