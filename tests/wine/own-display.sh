# Sourced. own_display FIRST LAST [FBDIR] starts an Xvfb of the caller's own (OWN_DISPLAY_SIZE,
# 1280x1024 unless set) on the first X display ":N" in FIRST..LAST that no server holds (no
# socket, no lock file), exports DISPLAY,
# and sets xvfb_pid to the server's id, which the caller ends. Returns 1 when every one is
# taken. With FBDIR the screen is also a file there, which a test reads to see what is shown
# (TOVREL_SCREEN_FILE, an XWD image kept current by the server).
# Callers running at the same time may reach for the same number: the server's lock file says
# which one got it, and the others go on to the next.
own_display() {
  local n fb=()
  [ -n "${3:-}" ] && fb=(-fbdir "$3")
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 "${OWN_DISPLAY_SIZE:-1280x1024}x24" -nolisten tcp "${fb[@]}" >/dev/null 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 1 200); do
        if [ -S "/tmp/.X11-unix/X$n" ] &&
           [ "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
          export DISPLAY=":$n"
          [ -n "${3:-}" ] && export TOVREL_SCREEN_FILE="$3/Xvfb_screen0"
          return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
      done
      kill "$xvfb_pid" 2>/dev/null
      xvfb_pid=""
    fi
  done
  return 1
}
