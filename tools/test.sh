#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (engine, host, page, end-to-end).
# Window tests start their own private X server; no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
ctest --test-dir build --output-on-failure --timeout 900 -j "$(nproc)"
