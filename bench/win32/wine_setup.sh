# Sourced by the Wine benchmarks: starts the virtual display and Wine, and
# puts the prefix's temporary directories on tmpfs ($work/wine-temp, emptied
# by the caller before each run), so that the installers' writes do not time
# the disk: the user's Temp, where NSIS works, and the system's, where our
# installer works since Wine runs it elevated. Wine names a folder outside
# its drives through Z:, on which a mount such as /dev/shm is a mount point
# that the installer refuses to work through; a drive of its own for $work
# names the tmpfs folder plainly. Everything is put back when the calling
# script exits.
# shellcheck source=tools/wine-env.sh
source tools/wine-env.sh
crateload_start_display
crateload_start_wine
temps=("$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v Public | head -1)" "$WINEPREFIX/drive_c/windows/temp")
drive="$WINEPREFIX/dosdevices/t:"
restore() {
  local temp
  for temp in "${temps[@]}"; do
    rm -f "$temp" && [ -d "$temp.disk" ] && mv "$temp.disk" "$temp"
  done
  rm -f "$drive"
  crateload_wine_stop
}
trap restore EXIT
mkdir -p "$work/wine-temp"
ln -sfn "$work" "$drive"
for temp in "${temps[@]}"; do
  mv "$temp" "$temp.disk"
  ln -s "$work/wine-temp" "$temp"
done
