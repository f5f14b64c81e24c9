# The Debian packages a script needs and lacks: installed when it runs as root, else named,
# and the script ends. Sourced by test.sh and the benchmark scripts.
#   install_packages PACKAGE...
install_packages() {
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: $*"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
  else
    echo "Missing packages (run as root to install them): $*" >&2
    exit 1
  fi
}

# The tools a script runs, each as the command and the Debian package that brings it: the
# packages of missing commands go to install_packages, else the packages present are listed.
#   need_tools COMMAND:PACKAGE...
need_tools() {
  local entry need=() present
  for entry in "$@"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || need+=("${entry#*:}")
  done
  if [ ${#need[@]} -gt 0 ]; then
    install_packages "${need[@]}"
  else
    printf -v present '%s, ' "${@#*:}"
    echo "Tools present: ${present%, }"
  fi
}
