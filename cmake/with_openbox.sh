#!/bin/sh
# Runs a command on the X server named by DISPLAY (xvfb-run's) under the openbox window manager: openbox is
# started first and the command only once openbox has claimed the screen; openbox ends with the command, whose
# status is this script's.
if [ -z "$DISPLAY" ]; then
  echo "with_openbox: no DISPLAY" >&2
  exit 1
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Up once the root window names the manager's check window, or given up after two minutes (a loaded machine
# may take many seconds to start it). An openbox that ended is started again: each look below is a client
# of its own, and when it leaves as the server's last client the server resets itself, refusing a connection
# made meanwhile (the openbox's that was just starting).
give_up=$(($(date +%s) + 120))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if [ "$(date +%s)" -ge "$give_up" ]; then
    echo "with_openbox: openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  if ! kill -0 "$wm" 2>/dev/null; then
    wait "$wm" 2>/dev/null
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
  fi
  sleep 0.01
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
