#!/usr/bin/env bash
# Installs what is missing, installs the sample data without overwriting the
# user's files, builds the program in Release and starts it. The tests are
# built by the command in the README.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
for pkg in $(cat .ci/packages); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
data_dir="$data_home/KORVAN LLC/Razuridado Dezarevi"
# The documents folder as the program finds it: XDG_DOCUMENTS_DIR from
# user-dirs.dirs, else ~/Documents (xdg-user-dir would answer ~ itself).
docs_dir="$HOME/Documents"
user_dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
if [ -r "$user_dirs" ]; then
    configured="$(. "$user_dirs" && echo "${XDG_DOCUMENTS_DIR:-}")"
    [ -n "$configured" ] && docs_dir="$configured"
fi
mkdir -p "$data_dir" "$docs_dir"
# -n: a user's own files are never overwritten.
cp -rn data/. "$data_dir/"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target conicity
exec ./build/app/conicity "$@"
