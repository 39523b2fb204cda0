# Sourced by the Wine benchmarks: starts the virtual display and Wine, and
# puts the prefix's Temp on tmpfs ($work/wine-temp, emptied by the caller
# before each run), so that the installers' writes do not time the disk.
# Everything is put back when the calling script exits.
# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
crateload_start_display
crateload_start_wine
temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v Public | head -1)
restore() {
  rm -f "$temp" && [ -d "$temp.disk" ] && mv "$temp.disk" "$temp"
  crateload_wine_stop
}
trap restore EXIT
mv "$temp" "$temp.disk"
mkdir -p "$work/wine-temp"
ln -s "$work/wine-temp" "$temp"
