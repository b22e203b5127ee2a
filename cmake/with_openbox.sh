#!/bin/sh
# Runs a command on the X server named by DISPLAY (xvfb-run's) under the openbox window manager: openbox is
# started first and the command only once openbox manages windows; openbox ends with the command, whose
# status is this script's.
if [ -z "$DISPLAY" ]; then
  echo "with_openbox: no DISPLAY" >&2
  exit 1
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
probe=
give_up=$(($(date +%s) + 120))
fail() {
  echo "with_openbox: $1" >&2
  [ -n "$probe" ] && kill "$probe" 2>/dev/null
  kill "$wm" 2>/dev/null
  exit 1
}
# Up once the root window names the manager's check window, or given up after two minutes (a loaded machine
# may take many seconds to start it). An openbox that ended is started again: each look below is a client
# of its own, and when it leaves as the server's last client the server resets itself, refusing a connection
# made meanwhile (the openbox's that was just starting).
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ "$(date +%s)" -ge "$give_up" ] && fail "openbox did not start"
  if ! kill -0 "$wm" 2>/dev/null; then
    wait "$wm" 2>/dev/null
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
  fi
  sleep 0.01
done
# openbox names its check window before it reads its events: a window mapped in between is never managed
# (its map request is lost), and a program that waits for its window to be mapped (SDL does, in the X call
# that shows it) waits forever. A probe window shows openbox managing windows: it is asked to map again
# until openbox has shown it in a frame of its own, and the command starts once openbox has let it go.
xlogo -title with_openbox_probe -geometry 16x16+0+0 >/dev/null 2>&1 &
probe=$!
managed() {
  id=$(xdotool search --name '^with_openbox_probe$' 2>/dev/null | head -n 1)
  [ -n "$id" ] && xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}
until managed; do
  [ "$(date +%s)" -ge "$give_up" ] && fail "openbox does not manage windows"
  kill -0 "$probe" 2>/dev/null || fail "the probe window ended"
  [ -n "$id" ] && xdotool windowmap "$id" 2>/dev/null
  sleep 0.05
done
kill "$probe" 2>/dev/null
wait "$probe" 2>/dev/null
probe=
until ! xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '0x'; do
  [ "$(date +%s)" -ge "$give_up" ] && fail "openbox kept the probe window"
  sleep 0.01
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
