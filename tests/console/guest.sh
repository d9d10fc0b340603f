#!/bin/bash
# Runs inside the virtual machine, on tty1, where root's login starts it as a person typing would:
# the installed intro on the bare console, case after case. Each case ends with one line on the
# serial port, "console-test: CASE status=N mode=WxH report=FIRST LINE OF STANDARD ERROR", which
# console_test.sh on the host reads; the host also takes screendumps and presses Escape.
set -u
serial=/dev/ttyS0
say() {
    echo "console-test: $*" >"$serial"
}

# The mode the display scans out, as the kernel's display state has it.
mount -t debugfs none /sys/kernel/debug 2>/dev/null
mode() {
    sed -n 's/^[[:space:]]*mode: "\([0-9]*x[0-9]*\)".*/\1/p' /sys/kernel/debug/dri/0/state | head -1
}

# The intro's "panic: " line, or else the first line of its standard error. The libraries write
# their own notes there (ALSA's when the emulated sound card falls behind): they are not the intro's.
report() {
    grep -m1 '^panic: ' /tmp/err || grep -v '^ALSA lib ' /tmp/err | head -1
}

# Runs the intro as USER (root: as it is) with a bound, and says how it ended.
run() {
    local name=$1 user=$2 status=0
    if [[ $user == root ]]; then
        timeout -s KILL 200 marsh-waltz >/tmp/out 2>/tmp/err || status=$?
    else
        timeout -s KILL 200 su --login --shell /bin/sh "$user" -c marsh-waltz >/tmp/out 2>/tmp/err || status=$?
    fi
    say "$name status=$status mode=$(mode) report=$(report)"
}

# A person logs in once the machine is up; this login comes as soon as tty1 has its getty, while
# udev may still be loading drivers: on an emulated machine on a busy host the sound card had no
# device yet, and the intro's first start ended in "ALSA: Couldn't open audio device". Its
# devices are waited for first (the host's bound on the boot covers this).
udevadm settle --timeout=120
for _ in $(seq 120); do
    [[ -e /dev/snd/pcmC0D0p ]] && break
    sleep 0.5
done
say "booted mode=$(mode) sound=$([[ -e /dev/snd/pcmC0D0p ]] && echo ready || echo missing) "

# The scene, ended by Escape from the host's keyboard.
say "scene starting"
run scene root

# The scene, ended by a signal from elsewhere (here this script, as from another terminal or ssh).
timeout -s KILL 200 marsh-waltz >/tmp/out 2>/tmp/err &
intro=$!
switched=
for _ in $(seq 240); do
    switched=$(mode)
    [[ $switched == 1920x1080 ]] && break
    sleep 0.5
done
sleep 2
kill -TERM "$intro"
status=0
wait "$intro" || status=$?
say "signal status=$status mode=$(mode) switched=$switched report=$(report)"

# A resource missing: the report, and the console given back all the same.
resources=/usr/share/marsh-waltz/resources
mv "$resources/plover2.png" /root/
run missing root
mv /root/plover2.png "$resources/"

# A user who may use the display (video) but not read the keyboard (input), and one who may do
# neither.
run no-keyboard viewer
run no-display stranger

# The package installed without its Recommends: no EGL.
egl=$(readlink -f /usr/lib/x86_64-linux-gnu/libEGL.so.1)
mv "$egl" /root/
run no-egl root
mv "/root/$(basename "$egl")" "$(dirname "$egl")/"

say "all done"
