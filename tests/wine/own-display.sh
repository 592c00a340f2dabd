# Sourced. own_display FIRST LAST starts an Xvfb of the caller's own on the first X display
# ":N" in FIRST..LAST that no server holds (no socket, no lock file), exports DISPLAY, and sets
# xvfb_pid to the server's id, which the caller ends. Returns 1 when every one is taken.
own_display() {
  local n
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      return 0
    fi
  done
  return 1
}
