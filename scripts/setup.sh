#!/usr/bin/env bash
# Installs every package the build, the tests, the run command and the release
# command need on a fresh Debian machine (run as root, as CI does).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build g++ clang googletest \
  g++-mingw-w64-x86-64-posix \
  wine wine64 xvfb xauth fonts-nanum imagemagick ca-certificates \
  osslsigncode openssl python3 unzip clang-format
