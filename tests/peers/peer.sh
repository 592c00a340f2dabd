#!/usr/bin/env bash
# peer.sh start DIR NAME CMD...   starts CMD in the background, waits for DIR/NAME.ready
# peer.sh stop DIR NAME           ends the peer by its pid
# A peer writes its ready file once it listens; it is handed the path as $PEER_READY.
set -u
action=$1 dir=$2 name=$3
shift 3
mkdir -p "$dir"
pidfile="$dir/$name.pid" ready="$dir/$name.ready" log="$dir/$name.log"
case "$action" in
  start)
    if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; fi
    rm -f "$ready"
    PEER_READY="$ready" setsid "$@" >"$log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    for _ in $(seq 1 200); do
      [ -f "$ready" ] && { echo "peer $name ready (pid $(cat "$pidfile"))"; exit 0; }
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    echo "peer $name did not become ready"; cat "$log"
    kill "$(cat "$pidfile")" 2>/dev/null
    exit 1
    ;;
  stop)
    if [ -f "$pidfile" ]; then
      pid=$(cat "$pidfile")
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null
      rm -f "$pidfile" "$ready"
    fi
    exit 0
    ;;
esac
echo "usage: peer.sh start|stop DIR NAME [CMD...]"; exit 2
