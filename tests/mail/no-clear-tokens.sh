#!/usr/bin/env bash
# no-clear-tokens.sh COMMAND...: runs a test COMMAND that signs in at the OAuth peer, then
# looks for every token the peer issued in clear in the test's own Wine prefix (with the
# registry written out) and in what COMMAND printed. With TOVREL_CLEAR_SCAN=channels it looks
# instead for the chats' keys and tokens that the chat peer received (chat/secrets.txt). Fails when COMMAND fails or a token is
# found. Needs a prefix of the test's own (tests/wine/isolated.sh), as ending its wineserver
# is what writes the registry to its files.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TOVREL_OWN_PREFIX:-}" ] || [ "${TOVREL_OWN_PREFIX}" != "${WINEPREFIX:-}" ]; then
  echo "no-clear-tokens: needs a Wine prefix of the test's own (run it through scripts/test.sh)"
  exit 1
fi
output=$(mktemp "${TMPDIR:-/tmp}/tovrel-output.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
# A program that Wine saw crash may still end with 0 here (its debugger holds the output on):
# only one that came to GoogleTest's closing line ran to its end.
if [ "$status" -eq 0 ] && ! grep -q '^\[  PASSED  \]' "$output"; then
  echo "no-clear-tokens: the test program did not run to its end"
  status=1
fi
# The registry reaches user.reg and system.reg when the server ends.
timeout 60 wineserver -k 2>/dev/null
timeout 60 wineserver -w 2>/dev/null
echo "no-clear-tokens: the test ended with $status; looking for the tokens issued"
if [ "${TOVREL_CLEAR_SCAN:-}" = channels ]; then
  python3 "$here/find_clear_tokens.py" --channels "$TOVREL_PEER_DIR/chat/secrets.txt" \
    "$WINEPREFIX" "$output"
else
  python3 "$here/find_clear_tokens.py" "$TOVREL_PEER_DIR/oauth/tokens.txt" "$WINEPREFIX" "$output"
fi
scan=$?
[ "$status" -eq 0 ] && [ "$scan" -eq 0 ]
