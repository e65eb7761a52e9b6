#!/usr/bin/env bash
# Installs what building and testing Keyvane needs on Debian 12, and only what is missing:
# a second run on a ready machine finishes in about a second. With --windows it adds what the
# Windows cross-build and its tests under Wine need (make windows, make test-windows).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libicu-dev
  # the updater: HTTPS, signatures, zip archives
  libcurl4-openssl-dev libsodium-dev libzip-dev
  # the practice record
  libsqlite3-dev
  # MIDI: RtMidi over the ALSA sequencer or JACK
  librtmidi-dev libasound2-dev libjack-jackd2-dev
  # the piano samples (OGG Vorbis): WebKit decodes them through GStreamer's base plugins
  # (ogg, vorbis, audioconvert, audioresample); WebKitGTK depends on them, named here so a
  # slimmed install keeps them
  gstreamer1.0-plugins-base
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium webkit2gtk-driver xvfb xauth
  # the Debian package: its dependency list, and the checks of what it installs
  dpkg-dev desktop-file-utils appstream groff-base
  # update tests: real minisign keys and signatures, a test CA, a stand-in AppImage
  minisign openssl gcc
  # the reveal test runs a session bus of its own
  dbus-daemon
  # a MIDI system in user space for the MIDI tests
  jackd2
  # fuzzing (make fuzz): clang 16 with libc++, whose <expected> it can compile, and its
  # libFuzzer and sanitizer runtimes
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev
  # fonts the page falls back to: music signs, emoji, Korean, Japanese and Chinese, and
  # the pause sign in text form (no other font here has it but the colour emoji one)
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk fonts-symbola
)

if [ "${1:-}" = "--windows" ]; then
  packages+=(
    # the cross compiler (POSIX threads), its binutils and windres, zlib built for Windows
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    # tools/windows-deps.sh: Debian's source packages fetched and unpacked (apt-get source), then
    # built: libsodium's configure script generated, SQLite's amalgamation written by tclsh
    dpkg-dev debian-archive-keyring autoconf automake libtool tcl
    # tools/webview2-sdk.sh without dotnet: the .nupkg fetched, checked and unpacked
    curl openssl unzip
    # the tests under Wine, and the installer
    wine64 nsis
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  # jackd2 asks whether to allow realtime priority; the tests run the server without it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install. A node_modules that is a link
# to another checkout's is left alone: npm ci empties the folder it points to before it
# replaces the link.
if [ -L node_modules ]; then
  echo "node_modules is a link to $(readlink -f node_modules): npm ci skipped" >&2
elif [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
