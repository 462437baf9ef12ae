#!/usr/bin/env bash
# Closing the window saves the default settings file; a restart brings the mix back, even to
# a device that lost its registers meanwhile. Root with another user's HOME keeps its own.
source "$(dirname "$0")/lib.sh"
e2e_start
start_devsim
start_control
main_window
drag_panel 531 105 160
sleep 0.5
wanted=$(mixer_regs)
before=$(screenshot before-close)

"$MIROVAN_CLOSE_WINDOW" "$WIN"
wait_until 10 gone || fail "closing the window did not end the program"
[ "$(stat -c %s "$SETTINGS")" = 324 ] || fail "no settings file at $SETTINGS"

devsim power-cycle >/dev/null
start_control
main_window
restored() { [ "$(mixer_regs)" = "$wanted" ]; }
wait_until 10 restored || { diff <(echo "$wanted") <(mixer_regs) >&2; fail "the restart did not bring the mix back"; }
after=$(screenshot after-restart)
region_differs "$before" "$after" 521 41 21 128 && fail "the fader is not where it was"
close_main_window

# Root started with another user's HOME (sudo -E) leaves nothing in that user's folder, neither
# through the toolkit's file dialog nor at exit, and says in one line that it keeps its settings
# in its own home: a scratch folder here, mounted in a mount namespace of the test's own.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  theirs=$E2E_DIR/theirs
  mkdir -p "$theirs" "$E2E_DIR/root-home"
  chown 65534:65534 "$theirs"
  HOME=$theirs XDG_CONFIG_HOME= unshare -m sh -c 'mount --bind "$0" "$1" && exec "$2"' \
    "$E2E_DIR/root-home" "$(getent passwd root | cut -d: -f6)" "$MIROVAN_CONTROL" >"$E2E_DIR/root.log" 2>&1 &
  CONTROL_PID=$!
  E2E_PIDS+=($CONTROL_PID)
  main_window
  click_panel 506 357  # SAVE
  type_into_dialog "Save MirovanLE Mix file" "ctrl+a" "$E2E_DIR/saved-by-root.mvle"
  close_main_window
  [ -z "$(find "$theirs" -mindepth 1)" ] || fail "root wrote into another user's folder: $(find "$theirs")"
  [ -s "$E2E_DIR/root-home/.config/example.kestrovel.MirovanControlLE/Settings.mvle" ] ||
    fail "root did not keep its settings in its own folder"
  [ "$(grep -c "running as root" "$E2E_DIR/root.log")" = 1 ] || fail "root did not say where"
fi
echo PASS
