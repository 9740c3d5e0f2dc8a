# Sourced by the scripts that run Windows programs: starts a private Xvfb when no display
# is set and stops it when the sourcing script exits.
wp_start_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local fifo num
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -displayfd picks a free display number itself, so parallel runs never collide.
  Xvfb -displayfd 3 -screen 0 "${WP_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  wp_xvfb_pid=$!
  if ! read -r -t 20 num <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 70
  fi
  rm -f "$fifo"
  export DISPLAY=:$num
  trap wp_stop_display EXIT
}

wp_stop_display() {
  if [ -n "${wp_xvfb_pid:-}" ]; then
    kill "$wp_xvfb_pid" 2>/dev/null || true
    wait "$wp_xvfb_pid" 2>/dev/null || true
    wp_xvfb_pid=""
  fi
}
