#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: packages already present are skipped.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  cmake ninja-build make g++ nlohmann-json3-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-tools
  googletest
  clang clang-format libclang-rt-14-dev
  wine wine32:i386 wine64
  xvfb x11-apps x11-utils imagemagick
  fonts-ipafont-gothic
  python3 python3-aiosmtpd python3-markdown openssl
  iproute2 util-linux nftables
  nsis zip unzip locales fonts-wine
  tcl prometheus
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# SQLite for the history, from Debian's own source package: the amalgamation (sqlite3.c,
# sqlite3.h) and the shell's source are made from the package's tree in a folder outside the
# repository, where CMake finds them (TOVREL_SQLITE_DIR). The version is Debian's.
SQLITE_DIR=${TOVREL_SQLITE_DIR:-/var/cache/tovrel/sqlite}
if [ -f "$SQLITE_DIR/sqlite3.c" ] && [ -f "$SQLITE_DIR/shell.c" ]; then
  echo "setup: SQLite amalgamation present in $SQLITE_DIR"
  exit 0
fi
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/; then
  # The same archives as the binary packages, for their source.
  src=/etc/apt/sources.list.d/tovrel-deb-src.sources
  sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources \
    | sed 's/^Types: deb$/Types: deb-src/' | $SUDO tee "$src" >/dev/null
  $SUDO apt-get update -q
fi
work="$SQLITE_DIR.work"
$SUDO rm -rf "$work"
$SUDO mkdir -p "$work" "$SQLITE_DIR"
(
  cd "$work"
  $SUDO apt-get source --download-only -q sqlite3
  orig=$(ls sqlite3_*.orig.tar.xz | head -n 1)
  $SUDO tar -xf "$orig"
  tree=$(find . -maxdepth 2 -name configure -printf '%h\n' | head -n 1)
  $SUDO mkdir -p "$tree/bld"
  cd "$tree/bld"
  $SUDO ../configure --disable-tcl >/dev/null
  $SUDO make sqlite3.c shell.c >/dev/null
  $SUDO cp sqlite3.c sqlite3.h shell.c "$SQLITE_DIR/"
  echo "${orig%.orig.tar.xz}" | $SUDO tee "$SQLITE_DIR/VERSION" >/dev/null
)
$SUDO rm -rf "$work"
echo "setup: SQLite amalgamation made in $SQLITE_DIR ($(cat "$SQLITE_DIR/VERSION"))"
