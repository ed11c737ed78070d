#!/bin/sh
# Installs what the build and the tests need on a fresh machine of this kind
# (Debian): the compilers and GoogleTest come with it; the rest comes here.
set -eu
cd "$(dirname "$0")/.."
need=""
[ -f /usr/include/CLI/CLI.hpp ] || need="$need libcli11-dev"
[ -f /usr/include/nlohmann/json.hpp ] || need="$need nlohmann-json3-dev"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
command -v dosbox >/dev/null 2>&1 || need="$need dosbox"
# man renders the manual pages for their test (and for man -l).
command -v man >/dev/null 2>&1 || need="$need man-db"
# The page in the browser: clang's WebAssembly target with the C and C++
# libraries for WASI, and Chromium for its test.
command -v wasm-ld-14 >/dev/null 2>&1 || need="$need lld-14"
[ -f /usr/lib/wasm32-wasi/libc.a ] || need="$need wasi-libc"
[ -f /usr/lib/wasm32-wasi/libc++.a ] || need="$need libc++-14-dev-wasm32"
[ -f /usr/lib/wasm32-wasi/libc++abi.a ] || need="$need libc++abi-14-dev-wasm32"
[ -f /usr/lib/llvm-14/lib/clang/14.0.6/lib/wasi/libclang_rt.builtins-wasm32.a ] ||
  need="$need libclang-rt-14-dev-wasm32"
command -v chromium >/dev/null 2>&1 || need="$need chromium"
# The page's test reads the ZIPs it saves with unzip (zipinfo), bsdtar and
# 7-Zip.
command -v unzip >/dev/null 2>&1 || need="$need unzip"
command -v bsdtar >/dev/null 2>&1 || need="$need libarchive-tools"
command -v 7z >/dev/null 2>&1 || need="$need p7zip-full"
command -v npm >/dev/null 2>&1 || need="$need npm"
# The static extractors for Linux: musl for x86-64 and for AArch64 (the
# latter from Debian's arm64 architecture), the AArch64 cross compiler, and
# qemu-aarch64 for the AArch64 stub's tests.
[ -f /usr/lib/x86_64-linux-musl/libc.a ] || need="$need musl-tools musl-dev"
[ -f /usr/lib/aarch64-linux-musl/libc.a ] || need="$need musl-dev:arm64"
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 ||
  need="$need g++-aarch64-linux-gnu"
command -v qemu-aarch64 >/dev/null 2>&1 || need="$need qemu-user"
# The Windows extractor: mingw-w64's compiler for x86-64, and Wine for its
# tests (the 64-bit Wine alone: the stub is a 64-bit program).
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
  need="$need g++-mingw-w64-x86-64"
command -v wine >/dev/null 2>&1 || need="$need wine wine64"
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  case "$need" in
  *:arm64*)
    dpkg --print-foreign-architectures | grep -qx arm64 ||
      $SUDO dpkg --add-architecture arm64
    ;;
  esac
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
fi

# The page's npm packages: the ZIP writer it bundles and the driver of the
# system's Chromium for its test (which downloads no browser).
if [ ! -f web/node_modules/.package-lock.json ] ||
  [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
