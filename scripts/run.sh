#!/usr/bin/env bash
# Sets up everything, then opens the wizard.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "The backend and corvane-invoke are built (build/dev/src); the window comes with the web-view host."
