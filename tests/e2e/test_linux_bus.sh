#!/usr/bin/env bash
# The whole program on the real device's path, against the emulated kernel: without a
# simulator socket it finds the MirovanLE on the FireWire bus at start, a click reaches its
# register through /dev/fwN, a bus reset passes unseen and costs a click no time, unplugging
# shows the connection-lost window at once (the kernel keeps the node two seconds longer) and
# plugging back (on the same node within those seconds or after a quick re-plug, on a new one
# later) reopens the device and sends the whole mix again; the program ends within a second of
# being asked, with the interface plugged in, amid a reset and unplugged; no read of the
# node's events ever waits on an empty queue.
source "$(dirname "$0")/lib.sh"
if [ -z "${MIROVAN_TESTBED:-}" ]; then
  echo "SKIPPED: the emulated kernel was not built (umockdev is missing)"
  exit 77
fi
e2e_start

# The emulated kernel serves the device model on the simulator's socket, for the checks; the
# program is not told of that socket and takes the FireWire bus.
"$MIROVAN_TESTBED" >"$E2E_DIR/testbed.out" 2>"$E2E_DIR/testbed.log" &
TESTBED_PID=$!
E2E_PIDS+=($TESTBED_PID)
wait_until 10 test -s "$E2E_DIR/testbed.out" || {
  status=0
  wait "$TESTBED_PID" || status=$?
  if [ "$status" = 77 ]; then echo "SKIPPED: $(cat "$E2E_DIR/testbed.log")"; exit 77; fi
  fail "the emulated kernel did not start: $(cat "$E2E_DIR/testbed.log")"
}
testbed_root=$(head -1 "$E2E_DIR/testbed.out")
start_on_bus() {
  LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR=$testbed_root MIROVANLE_SIM_SOCKET= \
    start_control
  main_window
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# within MS COMMAND...: the command succeeds within MS milliseconds.
within() {
  local deadline=$(( $(now_ms) + $1 ))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}
# ends_at_once STATE: SIGTERM ends the program within a second.
ends_at_once() {
  kill -TERM "$CONTROL_PID"
  within 1000 gone || fail "$1: the program did not end within a second of SIGTERM"
}
start_on_bus
grep -q "using the MirovanLE on the FireWire bus" "$E2E_DIR/control.log" ||
  fail "the program does not say it uses the FireWire bus"

lost_gone() { wait_until "$1" window_gone "^FireWire Connection Lost$"; }
# mix_sent STEP [REGISTER...]: the mixer's registers have reached the device since the last
# clear, and so have the settings registers given.
mix_sent() {
  local step=$1 reg
  shift
  for reg in 87 88 89 "$@"; do
    wait_until 10 writes_match "^$reg 0x" || fail "$step: register $reg was not sent"
  done
  [ "$(devsim writes | wc -l)" -ge 30 ] || fail "$step: the mix was not sent whole"
}
# The registers of the settings the mixer registers do not carry, sent when the device comes
# back.
settings="85 86 112 111 64 84"
lost_gone 10 || fail "the device found at start is not opened"
mix_sent "at start"

# Mute outputs 1&2: the output word takes the mute bit through the node.
devsim writes --clear >/dev/null
click_panel 441 124
wait_until 5 writes_match '^87 0x.[2367ABEF]' || fail "the mute click did not reach register 87"

# Another device on the bus: its event comes half a second later, but the kernel knows the new
# generation at once; a click right after the reset arrives as fast as any.
devsim writes --clear >/dev/null
kill -USR1 "$TESTBED_PID"
sleep 0.1
click_panel 441 124
within 450 writes_match '^87 0x.[014589CD]' || fail "a click right after a bus reset was held up"
sleep 1
window_gone "^FireWire Connection Lost$" || fail "a bus reset showed the connection-lost window"

# Unplugged: the window comes at once, though the kernel keeps the node for two seconds; plugged
# back within them, the same node comes back and the mix is sent again.
devsim unplug >/dev/null
within 1500 window_shown "^FireWire Connection Lost$" || fail "unplugging shows no window at once"
devsim writes --clear >/dev/null
devsim plug >/dev/null
lost_gone 10 || fail "plugged back at once, the connection-lost window stays"
mix_sent "plugged back at once" $settings

# Unplugged for longer: the kernel drops the node; plugged back, it is a new one.
devsim unplug >/dev/null
within 1500 window_shown "^FireWire Connection Lost$" || fail "unplugging again shows no window"
sleep 3
devsim writes --clear >/dev/null
devsim plug >/dev/null
lost_gone 10 || fail "plugged back, the connection-lost window stays"
mix_sent "plugged back" $settings

# Pulled and plugged back at once, on the same node: the device may have lost its mix.
devsim writes --clear >/dev/null
kill -USR2 "$TESTBED_PID"
mix_sent "a quick re-plug" $settings
lost_gone 10 || fail "after a quick re-plug the connection-lost window stays"

# The rate the user chose is the interface's again after it lost power (its card stayed), once
# nobody can be probing the card any more, and at the next start, whatever it was meanwhile.
rate_is() { [ "$(devsim rate)" = "$1" ]; }
click_panel 705 350
wait_until 5 rate_is 48000 || fail "the 48 kHz LED did not set the interface to 48000 Hz"
devsim power-cycle >/dev/null
wait_until 2 rate_is 44100 || fail "the emulated interface did not lose its rate"
wait_until 10 rate_is 48000 || fail "after a power cycle the interface did not get the user's rate back"
close_main_window
devsim rate 96000 >/dev/null
start_on_bus
lost_gone 10 || fail "started again, the device is not opened"
wait_until 10 rate_is 48000 || fail "at a new start the interface did not get the user's rate"

# The program ends before the emulated kernel that serves its nodes, whatever the interface is
# doing: plugged in, amid a reset, unplugged, plugged back and the mix being sent again.
close_main_window
start_on_bus
lost_gone 10 || fail "started again, the device is not opened"
ends_at_once "plugged in"
start_on_bus
lost_gone 10 || fail "started a third time, the device is not opened"
kill -USR1 "$TESTBED_PID"
sleep 0.05
ends_at_once "amid a bus reset"
start_on_bus
lost_gone 10 || fail "started a fourth time, the device is not opened"
devsim unplug >/dev/null
sleep 0.3
ends_at_once "unplugged"
start_on_bus
within 2000 window_shown "^FireWire Connection Lost$" || fail "started unplugged, no window"
devsim writes --clear >/dev/null
devsim plug >/dev/null
wait_until 5 writes_match "^8[0-9] 0x" || fail "plugged back, nothing was sent"
ends_at_once "amid the resend of the mix"

kill -HUP "$TESTBED_PID"
wait_until 5 grep -q "empty reads" "$E2E_DIR/testbed.log" || fail "the emulated kernel did not count"
grep -q "empty reads 0$" "$E2E_DIR/testbed.log" ||
  fail "the program read an empty event queue, where the kernel's read would hang: $(grep 'empty reads' "$E2E_DIR/testbed.log")"
echo PASS
