#!/usr/bin/env bash
# Checks that each library under src/ includes only its own folder and the
# folders of the libraries it depends on (directly or through others), as
# declared by the morvaith_library() lines of src/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A deps dir_of
while read -r line; do
  name=$(sed -E 's/^morvaith_library\(([a-z_]+).*/\1/' <<<"$line")
  dir=$(sed -nE 's/.* DIR ([a-z_/]+).*/\1/p' <<<"$line")
  dir_of[$name]=${dir:-$name}
  deps[$name]=$(sed -nE 's/.* DEPS ([a-z_ ]+)( PUBLIC_LIBS.*|\)).*/\1/p' <<<"$line")
done < <(grep -E '^morvaith_library\(' src/CMakeLists.txt)

allowed() {  # every folder reachable from library $1
  local lib=$1 d
  echo "${dir_of[$lib]}"
  for d in ${deps[$lib]}; do allowed "$d"; done
}

status=0
for lib in "${!dir_of[@]}"; do
  [ -d "src/${dir_of[$lib]}" ] || continue   # a library whose code is still to come
  ok=" $(allowed "$lib" | sort -u | tr '\n' ' ') "
  # A library in a subfolder (sound/voices) is checked on its own.
  excludes=()
  for other in "${!dir_of[@]}"; do
    [[ ${dir_of[$other]} == "${dir_of[$lib]}/"* ]] && excludes+=("--exclude-dir=${dir_of[$other]##*/}")
  done
  while IFS=: read -r file _ inc; do
    folder=${inc%%/*}
    [ -d "src/$folder" ] || continue   # a system or third-party header
    if [[ $ok != *" $folder "* ]]; then
      echo "layering: $file includes \"$inc\" from a library that ${lib} does not depend on"
      status=1
    fi
  done < <(grep -rnoE "${excludes[@]}" '#include "[a-z_]+/[^"]+' "src/${dir_of[$lib]}" --include='*.h' --include='*.cpp' | sed -E 's/#include "//')
done
[ $status -eq 0 ] && echo "layering: every library includes only what it depends on"
exit $status
