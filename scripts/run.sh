#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the tool's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./build/bin/vestra-export --version
