# Sourced by the Wine benchmarks: starts the virtual display and Wine, and
# puts the prefix's temporary directories on tmpfs ($work/wine-temp, emptied
# by the caller before each run), so that the installers' writes do not time
# the disk: the user's Temp, where NSIS works, and the system's, where our
# installer works since Wine runs it elevated. Everything is put back when
# the calling script exits.
# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
crateload_start_display
crateload_start_wine
temps=("$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v Public | head -1)" "$WINEPREFIX/drive_c/windows/temp")
restore() {
  local temp
  for temp in "${temps[@]}"; do
    rm -f "$temp" && [ -d "$temp.disk" ] && mv "$temp.disk" "$temp"
  done
  crateload_wine_stop
}
trap restore EXIT
mkdir -p "$work/wine-temp"
for temp in "${temps[@]}"; do
  mv "$temp" "$temp.disk"
  ln -s "$work/wine-temp" "$temp"
done
