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
