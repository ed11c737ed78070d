#!/bin/sh
# Installs what the build and the tests need on a fresh machine of this kind
# (Debian): the compilers and GoogleTest come with it; the rest comes here.
set -eu
need=""
[ -f /usr/include/CLI/CLI.hpp ] || need="$need libcli11-dev"
[ -f /usr/include/nlohmann/json.hpp ] || need="$need nlohmann-json3-dev"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
command -v dosbox >/dev/null 2>&1 || need="$need dosbox"
# man renders the manual pages for their test (and for man -l).
command -v man >/dev/null 2>&1 || need="$need man-db"
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
fi
