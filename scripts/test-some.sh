#!/usr/bin/env bash
# Builds both trees and runs only the tests whose names match REGEX, in the same namespace,
# prefix and display as the whole run. Usage: scripts/test-some.sh REGEX (as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh all
export TOVREL_TEST_FILTER="${1:?usage: scripts/test-some.sh REGEX}"
exec unshare --net bash -c 'ip link set lo up && exec bash scripts/run-tests.sh'
