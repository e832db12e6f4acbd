#!/usr/bin/env bash
# Fails when a folder under the source tree is not named (as `src/FOLDER/`) in the
# architecture notes, so that the map of the code cannot fall behind a new folder.
#
#   bash scripts/check-architecture-map.sh [SRC_DIR [MAP_FILE]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "${1:-$here/../src}" && pwd)
map=${2:-$here/../docs/ARCHITECTURE.md}
[ -f "$map" ] || { echo "check-architecture-map: $map not found"; exit 1; }

bad=0
while IFS= read -r dir; do
  name="src/${dir#"$src"/}/"
  grep -qF "\`$name\`" "$map" || { echo "$name is not named in $(basename "$map")"; bad=1; }
done < <(find "$src" -mindepth 1 -type d | LC_ALL=C sort)
exit $bad
