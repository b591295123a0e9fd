#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (page, engine, host, tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
