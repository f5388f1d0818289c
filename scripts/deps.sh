# Sourced by the other scripts: installs Debian packages that are missing (quiet, idempotent;
# through sudo when not root).
tarvex_install() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq >/dev/null || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the program needs to build and run.
TARVEX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
                       libgl-dev fonts-liberation libcanberra-dev libasound2-dev dpkg-dev file
                       qtkeychain-qt6-dev libsecret-1-0 libgmime-3.0-dev
                       qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# What the tests and benchmarks need on top.
TARVEX_TEST_PACKAGES=(libgtest-dev libgmock-dev googletest libbenchmark-dev dovecot-pop3d mailutils-pop3d python3 openssl poppler-utils desktop-file-utils xvfb trayer xdotool
                      dbus-daemon dbus-bin gnome-keyring appstream groff-base lintian weston qt6-wayland
                      dnsmasq-base at-spi2-core python3-pyatspi libsm-dev libice-dev)
