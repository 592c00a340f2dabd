#!/usr/bin/env bash
# tcp-drop.sh add|remove: TCP connection requests to 127.0.0.13 are dropped on the way in, so
# that a connection to it is never answered (neither accepted nor refused) until the client
# gives up. Only inside a network namespace that holds nothing but loopback: the machine's own
# firewall is never touched.
set -u
table=tovrel_tcp_test
links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
if [ "$links" != "lo " ]; then
  echo "tcp-drop: not inside a loopback-only network namespace (links: $links)"
  exit 1
fi
case "${1:-}" in
  add)
    nft delete table inet "$table" 2>/dev/null
    nft -f - <<RULES || exit 1
table inet $table {
  chain in {
    type filter hook input priority 0;
    ip daddr 127.0.0.13 tcp flags syn drop
  }
}
RULES
    echo "tcp-drop: connection requests to 127.0.0.13 dropped on input"
    ;;
  remove)
    nft delete table inet "$table" 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: tcp-drop.sh add|remove"
    exit 2
    ;;
esac
