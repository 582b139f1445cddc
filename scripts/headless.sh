# Sourced by scripts/run-tests and the window benchmarks: a private X display and a private JACK server with
# the dummy driver. Each started process is added to the caller's `pids` array, which its exit trap kills.

# A private Xvfb display, exported as DISPLAY.
start_private_display() {
  local tmp
  tmp=$(mktemp)
  # -noreset: a bare server forgets its atoms when its last client leaves (see below).
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$tmp" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$tmp" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$tmp")"
  rm -f "$tmp"
  # Without a window manager these atoms don't exist; JUCE asks for some only if they exist and would then
  # send None to the server (a fatal BadAtom when an alert window opens). Interning them once is enough.
  # xprop interns one atom per -set (a comma-separated list would become one long atom name).
  local atom
  for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
      _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS \
      _NET_WORKAREA _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO; do
    xprop -root -f VL_WM_ATOM 32a -set VL_WM_ATOM "$atom" || return 1
  done
}

# A JACK server named $1 (exported as JACK_DEFAULT_SERVER), logging to $2; fails when it does not come up.
start_private_jack() {
  export JACK_NO_AUDIO_RESERVATION=1
  export JACK_DEFAULT_SERVER="$1"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -P 6 -C 0 >"$2" 2>&1 &
  pids+=($!)
  jack_wait -w -t 10 >/dev/null 2>&1
}
