#!/usr/bin/env bash
# Two builds of one source, in different folders and at different times,
# give the same bytes. Copies the source files into a scratch folder of
# another name and depth, makes the packages there with
# tools/make-packages.sh, and compares with what it made in build/: the
# stub, crateload.exe, the Linux crateload, the .deb and the Windows zip.
# Also checks that no binary holds the folder it was built in.
# Run after tools/make-packages.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d /tmp/crateload-reproducible.XXXXXX)
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

copy=$scratch/elsewhere/another-name
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
echo "== building the packages again in $copy"
(cd "$copy" && tools/make-packages.sh >/dev/null 2>&1) || fail "the second build failed"

artifacts=(win32/bin/stub.exe win32/bin/crateload.exe host/bin/crateload)
for package in build/packages/crateload*; do artifacts+=("packages/$(basename "$package")"); done
different=()
for artifact in "${artifacts[@]}"; do
  [ -f "$copy/build/$artifact" ] || fail "the second build made no $artifact"
  if ! cmp -s "build/$artifact" "$copy/build/$artifact"; then different+=("$artifact"); fi
  for folder in "$PWD" "$copy"; do
    if grep -qaF "$folder" "build/$artifact" "$copy/build/$artifact"; then fail "$artifact holds the build folder $folder"; fi
  done
done
[ ${#different[@]} -eq 0 ] || fail "the two builds differ in: ${different[*]}"
echo "ok: ${#artifacts[@]} artifacts byte for byte the same: ${artifacts[*]}"
