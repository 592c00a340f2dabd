#!/usr/bin/env bash
# icmp-drop.sh add|remove: loopback echo requests to 127.0.0.9 are dropped on the way out
# (IcmpSendEcho fails at once) and to 127.0.0.10 on the way in (no reply: the wait runs out).
# Only inside a network namespace that holds nothing but loopback: the machine's own firewall
# is never touched.
set -u
table=tovrel_kestping_test
links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
if [ "$links" != "lo " ]; then
  echo "icmp-drop: not inside a loopback-only network namespace (links: $links)"
  exit 1
fi
case "${1:-}" in
  add)
    nft delete table inet "$table" 2>/dev/null
    nft -f - <<RULES || exit 1
table inet $table {
  chain out {
    type filter hook output priority 0;
    ip daddr 127.0.0.9 icmp type echo-request drop
  }
  chain in {
    type filter hook input priority 0;
    ip daddr 127.0.0.10 icmp type echo-request drop
  }
}
RULES
    echo "icmp-drop: 127.0.0.9 dropped on output, 127.0.0.10 on input"
    ;;
  remove)
    nft delete table inet "$table" 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: icmp-drop.sh add|remove"
    exit 2
    ;;
esac
