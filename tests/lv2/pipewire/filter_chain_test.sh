#!/usr/bin/env bash
# The repository's microphone chain as users run it: a private headless
# pipewire daemon (own runtime folder, no D-Bus, a dummy driver) and the
# chain's config in a `pipewire -c` process of its own, with the built bundle
# on a private LV2_PATH.
#   config    a file played into the virtual microphone and recorded from it
#             comes out as the render tool makes it with the config's
#             settings, bit for bit, allowing for the latency and for the
#             silence the chain ran before the file reached it
#   control   the same after trumblex44-mic set other settings, against the
#             render tool with those
#   missing   without the bundle the daemon starts, a stream through it plays,
#             the chain's process says why it made no microphone, and
#             trumblex44-mic, which finds the bundle, says the chain is not
#             running
#   kill      killing the chain's process in the middle of a file leaves the
#             daemon running and a stream through it playing to the end
# Usage: filter_chain_test.sh MODE CONFIG BUNDLE RENDER CHECK MIC
set -euo pipefail

mode=$1 config=$2 bundle=$3 render=$4 check=$5 mic=$6
work=$(mktemp -d /tmp/trumblex44-pw-XXXXXX)
daemon="" chain=""
players=()
stop() {
    for pid in "${players[@]}" $chain $daemon; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    players=() chain="" daemon=""
}
cleanup() {
    stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/daemon.log" ] && sed 's/^/daemon: /' "$work/daemon.log" | tail -20 >&2
    [ -f "$work/chain.log" ] && sed 's/^/chain: /' "$work/chain.log" | tail -20 >&2
    exit 1
}

mkdir -p "$work/run" "$work/lv2" "$work/conf" "$work/home"
if [ "$mode" != missing ]; then
    ln -s "$bundle" "$work/lv2/Trumblex44.lv2"
fi
# Long cycles (8192 frames): on a loaded machine the clients still finish in
# time as a rule, so the comparison can be exact.
cat > "$work/conf/daemon.conf" <<'CONF'
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
    default.clock.quantum = 8192
    default.clock.min-quantum = 8192
    default.clock.max-quantum = 8192
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            priority.driver = 20000
        }
    }
]
CONF

export XDG_CONFIG_HOME="$work/home" HOME="$work/home" LV2_PATH="$work/lv2" DBUS_SESSION_BUS_ADDRESS=disabled:
unset PIPEWIRE_REMOTE

# No session manager runs: the ports are configured and linked here.
stereo='{ mediaType: audio, mediaSubtype: raw, format: F32P, rate: 48000, channels: 2, position: [ FL, FR ] }'
ports() {
    # A client's node appears a moment after the client starts, and a stream
    # still setting itself up may drop the request: asked again until the
    # ports are there.
    for i in $(seq 100); do
        [ "$(timeout 5 pw-link "$3" | grep -c "^$1:" || true)" -eq 2 ] && return 0
        if [ $((i % 5)) -eq 1 ]; then
            timeout 5 pw-cli set-param "$1" PortConfig "{ direction: $2, mode: dsp, format: $stereo }" >/dev/null 2>&1 || true
        fi
        sleep 0.1
    done
    fail "no ports on $1"
}
link() {
    local from to
    from=($(timeout 5 pw-link -o | grep "^$1:" | sort || true))
    to=($(timeout 5 pw-link -i | grep "^$2:" | sort || true))
    [ ${#from[@]} -eq 2 ] && [ ${#to[@]} -eq 2 ] || fail "cannot link $1 to $2"
    timeout 5 pw-link "${from[0]}" "${to[0]}" && timeout 5 pw-link "${from[1]}" "${to[1]}" || fail "pw-link $1 $2"
}
# A client call can wait for ever on a daemon that went away: each is bounded.
nodes() {
    timeout 5 pw-cli ls Node 2>/dev/null || true
}
alive() {
    kill -0 "$1" 2>/dev/null
}

# Whole cycles, so the player delivers every frame: 9 of sound behind 4 of
# silence, so a channel whose link comes alive a little late still hears
# the whole sound, and the two channels hear it together.
quantum=8192
"$check" tone "$work/sound.wav" 48000 1.536
"$check" pad "$work/sound.wav" $((4 * quantum)) $((4 * quantum)) 0 0 "$work/in.wav"

capture=capture.trumblex44_microphone
source=trumblex44_microphone

# The daemon, then the chain's process as its systemd unit starts it.
start() {
    local run="$work/run$1"
    mkdir -p "$run"
    export XDG_RUNTIME_DIR="$run" PIPEWIRE_RUNTIME_DIR="$run"
    PIPEWIRE_CONFIG_DIR="$work/conf" pipewire -c daemon.conf >"$work/daemon.log" 2>&1 &
    daemon=$!
    for _ in $(seq 100); do
        [[ $(nodes) == *'node.name = "Dummy-Driver"'* ]] && break
        alive "$daemon" || fail "the daemon stopped"
        sleep 0.1
    done
    echo "the daemon started"
    pipewire -c "$config" >"$work/chain.log" 2>&1 &
    chain=$!
}
wait_for_chain() {
    local listed=""
    for _ in $(seq 100); do
        listed=$(nodes)
        [[ $listed == *"node.name = \"$source\""* ]] && break
        alive "$chain" || fail "the chain's process stopped"
        sleep 0.1
    done
    [[ $listed == *"node.name = \"$capture\""* ]] || fail "the filter chain did not load"
    ! grep -iE "error|failed" "$work/daemon.log" "$work/chain.log" || fail "the daemon or the chain reported an error"
}

# A recorder into $work/out.wav and a player of $work/in.wav, not linked yet.
start_recorder() {
    rm -f "$work/out.wav"
    pw-record --target 0 --rate 48000 --channels 2 --format f32 -P '{ node.name = t44_recorder }' "$work/out.wav" &
    players+=($!)
    recorder=$!
    ports t44_recorder Input -i
}
start_player() {
    pw-play --target 0 -P '{ node.name = t44_player }' "$work/in.wav" &
    players+=($!)
    player=$!
    ports t44_player Output -o
}

# The settings as the render tool takes them: "--model N" or "--set Title=value".
args=()
config_args() {
    local controls value
    controls=$(grep -o 'control = {[^}]*}' "$config" | head -1)
    set_arg() {
        value=$(echo "$controls" | grep -oE "\\b$1 = -?[0-9.]+" | awk '{print $3}')
        [ -n "$value" ] || fail "no $1 in the config's controls"
        if [ "$2" = model ]; then args+=(--model "$value"); else args+=(--set "$2=$value"); fi
    }
    set_arg mix Mix; set_arg intensity Intensity; set_arg volume Volume
    set_arg res_n "Res N"; set_arg res_w "Res W"; set_arg frequency Frequency; set_arg model model
}

# Settings unlike the config's in every control, set on the running chain
# before any sound reaches it; the same go to the render tool.
control_settings=(Mix=1 Intensity=-2 Volume=4 "Res N=75" "Res W=200" Frequency=30 Model=3)
control_args() {
    local setting
    "$mic" set "${control_settings[@]}" || fail "trumblex44-mic set failed"
    # The chain's process takes the values in its own time.
    for _ in $(seq 50); do
        "$mic" get >"$work/get.txt" || fail "trumblex44-mic get failed"
        grep -qx "Model = 3 (Cosmic Defect)" "$work/get.txt" && grep -qx "Res W = 200" "$work/get.txt" && break
        sleep 0.1
    done
    cat "$work/get.txt"
    for setting in "${control_settings[@]}"; do
        grep -qx "${setting%%=*} = ${setting#*=}\( (.*)\)\?" "$work/get.txt" || fail "the chain did not take $setting"
        args+=(--set "$setting")
    done
}

# One run: the file played into the chain, its output left in $work/out.wav.
record() {
    start "$1"
    wait_for_chain
    if [ "$mode" = control ]; then
        args=()
        control_args
    fi
    ports "$capture" Input -i
    ports "$source" Output -o

    start_recorder
    link "$source" t44_recorder
    start_player
    link t44_player "$capture"
    timeout 20 tail --pid="$player" -f /dev/null || fail "the file did not finish playing"
    # A few cycles more, so the recording holds the last one and the tail.
    sleep 1
    kill -INT "$recorder"
    wait "$recorder" || true
    stop
}

# Silence in gives exact zeros out, so the recording shows where the sound
# reached each channel but not how long the chain ran before: the plug-in's
# oscillators run through silence, so that changes the sound. The recording
# starts with the chain's first cycle as a rule; the other whole-cycle
# pre-rolls are tried too, nearest first, and one must match bit for bit.
matches() {
    local arrivals arrival0 arrival1 first leads lead late0 late1 misses0 misses1 miss0 miss1 tries
    arrivals=$("$check" arrivals "$work/sound.wav" "$work/out.wav") || return 1
    read -r arrival0 arrival1 <<<"$arrivals"
    echo "the sound reached the plug-in at recorded frames $arrival0 and $arrival1"
    first=$((arrival0 < arrival1 ? arrival0 : arrival1))
    leads=()
    for step in $(seq 0 6); do
        for lead in $((first + step * quantum)) $((first - step * quantum)); do
            if [ "$lead" -ge 0 ] && [[ " ${leads[*]} " != *" $lead "* ]]; then
                leads+=("$lead")
            fi
        done
    done
    # A channel that sounds later than the other had its link to the chain come
    # alive late (it missed the start of the sound) or its link to the recorder
    # (the chain heard it all).
    late0=$((arrival0 - first)) late1=$((arrival1 - first))
    misses0=(0) misses1=(0)
    if [ "$late0" -gt 0 ]; then misses0+=("$late0"); fi
    if [ "$late1" -gt 0 ]; then misses1+=("$late1"); fi
    tries=0
    for lead in "${leads[@]}"; do
        for miss0 in "${misses0[@]}"; do
            for miss1 in "${misses1[@]}"; do
                tries=$((tries + 1))
                "$check" pad "$work/sound.wav" $((lead + miss0)) $((lead + miss1)) "$miss0" "$miss1" "$work/heard.wav" ||
                    fail "cannot write the padded input"
                "$render" "$work/heard.wav" "$work/reference.wav" "${args[@]}" --quiet || fail "the render tool failed"
                if "$check" compare "$work/sound.wav" "$work/out.wav" "$work/reference.wav" "$lead" >"$work/compare.txt"; then
                    cat "$work/compare.txt"
                    echo "bit for bit with pre-roll try $tries"
                    return 0
                fi
                if [ "$lead" -eq "$first" ]; then cp "$work/compare.txt" "$work/nearest.txt"; fi
            done
        done
    done
    cat "$work/nearest.txt"
    return 1
}

# A stream straight through the daemon, player to recorder; with the kill
# mode the player feeds the chain too, and the chain's process is killed
# while the file plays.
passes_through() {
    start "$1"
    if [ "$mode" = kill ]; then
        wait_for_chain
        ports "$capture" Input -i
    fi
    start_recorder
    start_player
    link t44_player t44_recorder
    if [ "$mode" = kill ]; then
        link t44_player "$capture"
        # Into the sound: the file's silent lead lasts 4 cycles (0.68 s), its
        # sound 9 (1.5 s). A loaded machine may take longer to link; then
        # the run is tried again.
        sleep 0.5
        if ! alive "$player"; then
            echo "the file ended before the chain's process was killed"
            return 1
        fi
        kill -KILL "$chain"
        wait "$chain" 2>/dev/null || true
        chain=""
        echo "killed the chain's process while the file played"
    fi
    timeout 20 tail --pid="$player" -f /dev/null || fail "the file did not finish playing"
    wait "$player" || fail "the player failed"
    sleep 1
    alive "$daemon" || fail "the daemon stopped"
    echo "the daemon runs"
    kill -INT "$recorder"
    wait "$recorder" || true
    "$check" passed "$work/sound.wav" "$work/out.wav" || return 1
}

case $mode in
config | control)
    [ "$mode" = config ] && config_args
    # A cycle a loaded machine let slip loses sound on its way; the plug-in's
    # faults would show in every run, so a few runs are allowed.
    for attempt in 1 2 3; do
        record "$attempt"
        if matches; then
            echo "PASS"
            exit 0
        fi
        echo "run $attempt: the recording differs from the render tool's output"
    done
    fail "no run of the chain sounded as the render tool"
    ;;
missing)
    # The daemon started; the chain's process runs on, says why, and makes
    # no node; the command says the chain is not running.
    for attempt in 1 2 3; do
        passes_through "$attempt" && break
        [ "$attempt" -lt 3 ] || fail "no run kept the stream through the daemon whole"
        stop
        echo "run $attempt: the stream lost sound"
    done
    # The command reads its controls from the bundle: given it, all it lacks is the chain.
    mkdir -p "$work/mic-lv2"
    ln -s "$bundle" "$work/mic-lv2/Trumblex44.lv2"
    status=0
    LV2_PATH="$work/mic-lv2" "$mic" status >"$work/status.txt" 2>&1 || status=$?
    alive "$chain" || fail "the chain's process stopped"
    grep -qF "can't load plugin https://trumblex44.invalid/lv2/plugin" "$work/chain.log" ||
        fail "the chain's process did not say why"
    echo "the chain's process runs on and said:"
    grep "can't load" "$work/chain.log"
    [[ $(nodes) != *"$capture"* ]] || fail "a chain without its plug-in made a node"
    cat "$work/status.txt"
    [ "$status" -eq 1 ] && grep -q "not running" "$work/status.txt" || fail "trumblex44-mic status answered $status"
    echo "PASS"
    ;;
kill)
    for attempt in 1 2 3; do
        if passes_through "$attempt"; then
            echo "PASS"
            exit 0
        fi
        stop
        echo "run $attempt: the stream lost sound"
    done
    fail "no run kept the stream whole"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
