#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# Only the program is built: it needs neither the tests nor their data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QUERRIN_BUILD_TARGET=querrin scripts/build.sh >/dev/null
exec build/bin/querrin
