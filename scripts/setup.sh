#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing. With "tests",
# also makes the unprivileged user the SSH tests log in as, once, before any test runs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  libgtest-dev libgmock-dev nlohmann-json3-dev
  libfmt-dev libspdlog-dev libsqlite3-dev sqlite3 libssl-dev libutf8proc-dev
  openssh-server openssh-client tmux procps
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev fonts-dejavu-core
  xvfb xdotool libxcb1-dev imagemagick xclip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The SSH tests' login user: key-only (no password), with a home of its own. Made here, by one
# process, because test programs running side by side that each add it can leave it with one
# uid and its home owned by another. A home left by an earlier user of that name is given to it.
test_user=wexltest
if [ "${1:-}" = tests ] && [ "$(id -u)" -eq 0 ]; then
  if ! id "$test_user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/sh --password '*' "$test_user"
  fi
  home=$(getent passwd "$test_user" | cut -d: -f6)
  mkdir -p "$home"
  if [ "$(stat -c %u "$home")" != "$(id -u "$test_user")" ]; then
    chown -R "$test_user:$(id -gn "$test_user")" "$home"
  fi
fi
