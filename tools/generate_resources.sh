#!/usr/bin/env bash
# Regenerates every resource under res/ by running each tools/res/gen_* script in name
# order (gen_*.py with Debian's /usr/bin/python3, gen_*.sh with bash, anything else as an
# executable). Outputs are committed; the build and the game do not need the generators.
#
# A generator names the Debian packages it needs in a line "# packages: a b c"; the ones
# missing are installed with apt-get first (as root). A package counts as present when
# dpkg has it or a command of its name is on the PATH (npm may come with another Node.js).
#
#   tools/generate_resources.sh                  all generators, into res/
#   tools/generate_resources.sh notes fonts      only gen_notes.* and gen_fonts.*
#   RES_DIR=/tmp/res tools/generate_resources.sh into another folder (to compare)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
gen_dir="$root/tools/res"

scripts=()
if [ $# -eq 0 ]; then
  for s in "$gen_dir"/gen_*; do [ -f "$s" ] && scripts+=("$s"); done
else
  for name in "$@"; do
    found=0
    for s in "$gen_dir"/gen_"$name".*; do [ -f "$s" ] && scripts+=("$s") && found=1; done
    [ $found -eq 1 ] || { echo "generate_resources: no generator tools/res/gen_$name.*" >&2; exit 2; }
  done
fi

# Packages the generators ask for.
wanted=()
for s in "${scripts[@]}"; do
  line=$(grep -m1 -E '^# packages:' "$s" || true)
  [ -n "$line" ] && read -r -a pkgs <<< "${line#\# packages:}" && wanted+=("${pkgs[@]}")
done
missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    command -v "$p" > /dev/null || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "generate_resources: missing packages: ${missing[*]} (install them as root)" >&2
    exit 1
  fi
  echo "generate_resources: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
fi

export PYTHONDONTWRITEBYTECODE=1
export RES_DIR="${RES_DIR:-$root/res}"
mkdir -p "$RES_DIR"
for s in "${scripts[@]}"; do
  case "$s" in
    *.py) /usr/bin/python3 "$s" ;;
    *.sh) bash "$s" ;;
    *) "$s" ;;
  esac
done
echo "generate_resources: done (${#scripts[@]} generators, into $RES_DIR)"
