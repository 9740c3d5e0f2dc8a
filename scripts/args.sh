# Sourced by the scripts: how they answer --help and a bad argument.

# wp_wants_help ARGS...: true when the first argument asks for the usage.
wp_wants_help() {
  [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]
}

# wp_refuse SCRIPT REASON: the reason on one line of stderr, then exit status 64 (a bad
# command line), before the script has done anything.
wp_refuse() {
  echo "$1: $2 ($1 --help says what it takes)" >&2
  exit 64
}
