# Gives tests and the desktop host a display: the caller's own, or a private
# Xvfb with a small window manager (full screen and maximize need one).
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n=${LUMORA_XVFB_DISPLAY:-97}
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  LUMORA_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  LUMORA_WM_PID=$!
  trap 'kill $LUMORA_WM_PID $LUMORA_XVFB_PID 2>/dev/null' EXIT
}
