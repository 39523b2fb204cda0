# Sourced by the scripts that run Windows programs: a private Wine prefix
# under build/, a virtual X display, and one wineserver kept alive for the
# whole run, since every Wine start-up without one costs seconds.
#
# After sourcing: WINEPREFIX, DISPLAY and WINEDEBUG are exported, and
# crateload_wine_stop ends the wineserver and the display.

crateload_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$crateload_root/build/wine/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

crateload_xvfb_pid=""

crateload_start_display() {
  local n
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      crateload_xvfb_pid=$!
      for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "wine-env: no free X display number" >&2
  return 1
}

crateload_start_wine() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: making a fresh Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p
  # Start Wine's background services now, with nothing of ours as their
  # output: started by a test instead, they would inherit its output pipe and
  # keep ctest waiting for that pipe to close.
  wineboot >/dev/null 2>&1 </dev/null
}

crateload_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$crateload_xvfb_pid" ]; then
    kill "$crateload_xvfb_pid" 2>/dev/null || true
    wait "$crateload_xvfb_pid" 2>/dev/null || true
  fi
}
