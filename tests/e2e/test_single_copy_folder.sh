#!/usr/bin/env bash
# One copy runs wherever the settings folder stands, is, or was: open to others, another user's,
# renamed, removed or replaced. In a mount namespace of the test's own, so that no other test's
# copy is found in /tmp/mirovan-control-0.
if [ -z "${MIROVAN_OWN_MOUNTS:-}" ]; then
  [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null || { echo "SKIP: needs root"; exit 77; }
  MIROVAN_OWN_MOUNTS=1 exec unshare -m bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
own_tmp=/tmp/mirovan-control-0
mkdir -p -m 700 "$own_tmp"
mkdir -m 700 "$E2E_DIR/tmp-own" "$E2E_DIR/root-home"
mount --bind "$E2E_DIR/tmp-own" "$own_tmp"
mount --bind "$E2E_DIR/root-home" "$(getent passwd root | cut -d: -f6)"
[ ! -d /run/user ] || { mkdir "$E2E_DIR/run-user" && mount --bind "$E2E_DIR/run-user" /run/user; }
e2e_start
start_devsim
mkdir -p "$XDG_CONFIG_HOME"
start_control
close_main_window
mix=$E2E_DIR/mix.mvle
cp "$SETTINGS" "$mix"

handed_over() { [ "$STATUS" = 0 ] || fail "a start $1 did not hand its file over ($STATUS)"; }
# said COUNT TEXT: the running copy's log holds TEXT on COUNT lines.
said() { [ "$(grep -c "$2" "$E2E_DIR/control.log")" = "$1" ] || fail "not said $1 times: $2"; }

# A settings folder that the group or others may write into, as a umask of 002 leaves it.
for mode in 775 770 757; do
  : >"$E2E_DIR/control.log"
  chmod "$mode" "$SETTINGS_FOLDER"
  start_control
  main_window
  [ "$(stat -c %a "$SETTINGS_FOLDER")" = "$(printf %o $(( 0$mode & ~022 )))" ] ||
    fail "the $mode folder was not closed to others alone: $(stat -c %a "$SETTINGS_FOLDER")"
  said 1 "closed to them"
  second_copy "$mix"
  handed_over "beside a $mode settings folder"
  close_main_window
done

# Another user's settings folder, and none in root's home: the lock is kept in /tmp, and starts
# with any runtime folder find the copy there.
: >"$E2E_DIR/control.log"
chown 65534:65534 "$SETTINGS_FOLDER"
mkdir -m 755 "$E2E_DIR/root-home/.config" && chown 65534:65534 "$E2E_DIR/root-home/.config"
start_control
main_window
wait_until 5 test -S "$own_tmp/$SINGLE_COPY.sock" || fail "no socket in $own_tmp"
said 1 "kept in $own_tmp, as the settings folder $SETTINGS_FOLDER is nobody's"
for runtime in "" "$E2E_DIR/missing" "$XDG_RUNTIME_DIR"; do
  (
    if [ -n "$runtime" ]; then export XDG_RUNTIME_DIR=$runtime; else unset XDG_RUNTIME_DIR; fi
    second_copy "$mix"
    handed_over "with XDG_RUNTIME_DIR=$runtime"
  )
done
[ ! -e "$SETTINGS_FOLDER/$SINGLE_COPY.sock" ] || fail "the socket went into nobody's folder"
# With no private folder either, a start is refused with its box and says why.
mkdir -m 700 "$E2E_DIR/theirs" && chown 65534:65534 "$E2E_DIR/theirs"
mount --bind "$E2E_DIR/theirs" "$own_tmp"
"$MIROVAN_CONTROL" >"$E2E_DIR/refused.log" 2>&1 &
refused=$!
E2E_PIDS+=($refused)
wait_until 10 find_window "^Error$" || fail "no refusal where no folder holds the lock"
xdotool windowfocus --sync "$FOUND_WINDOW" key Return
if wait "$refused"; then fail "the refused start reported success"; fi
grep -q "not starting, as nothing would keep a second copy from running" "$E2E_DIR/refused.log" ||
  fail "the refused start did not say why"
umount "$own_tmp"
close_main_window
chown 0:0 "$SETTINGS_FOLDER"

# The settings folder renamed, removed twice, then replaced with a file opened at once.
start_control
main_window
socket=$SETTINGS_FOLDER/$SINGLE_COPY.sock
followed() { wait_until 5 test -S "$socket" || fail "the running copy did not follow $1"; }
mv "$SETTINGS_FOLDER" "$SETTINGS_FOLDER.old"
followed "a rename"
second_copy "$mix"
handed_over "after a rename"
for time in first second; do
  rm -rf "$SETTINGS_FOLDER"
  followed "the $time removal"
done
second_copy "$mix"
handed_over "after two removals"
mkdir -m 700 "$SETTINGS_FOLDER.new"
mv "$SETTINGS_FOLDER" "$SETTINGS_FOLDER.older"
mv "$SETTINGS_FOLDER.new" "$SETTINGS_FOLDER"
second_copy "$mix"
handed_over "while the folder was replaced"
followed "a replacement"
close_main_window
[ -s "$SETTINGS" ] || fail "the settings were not saved to their path"
echo PASS
