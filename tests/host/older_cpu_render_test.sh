#!/usr/bin/env bash
# The render tool under user-mode emulation of processors without AVX-512
# (Haswell: AVX2) and without AVX (Nehalem: SSE4.2): each model, and a rate
# other than 44.1 kHz, must come out bit for bit as the native run makes it,
# and no run may meet an instruction its processor lacks.
# Usage: older_cpu_render_test.sh QEMU RENDER SOX
set -euo pipefail

qemu=$1 render=$2 sox=$3
work=$(mktemp -d /tmp/trumblex44-cpu-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# A voice-like level: noise whose envelope rises and falls, so the envelope
# laws attack and release, and a stretch of silence after it.
"$sox" -n -r 44100 -c 2 -b 24 "$work/in44.wav" synth 1.2 pinknoise tremolo 3 90 pad 0 0.3
"$sox" "$work/in44.wav" -r 96000 "$work/in96.wav"

cases=(
  "in44 --model 0"
  "in44 --model 1"
  "in44 --model 2"
  "in44 --model 3"
  "in44 --model 4"
  "in44 --preset 3 --set Mix=0.7 --set Frequency=900"
  "in96 --preset 4"
)

for i in "${!cases[@]}"; do
  read -r input args <<<"${cases[$i]}"
  # shellcheck disable=SC2086
  "$render" "$work/$input.wav" "$work/native$i.wav" $args --tail 0.5 --quiet
  for cpu in Haswell Nehalem; do
    out="$work/$cpu$i.wav"
    # shellcheck disable=SC2086
    if ! "$qemu" -cpu "$cpu" "$render" "$work/$input.wav" "$out" $args --tail 0.5 --quiet 2>"$work/err"; then
      echo "FAIL [$cpu] ${cases[$i]}: the run failed: $(head -c 300 "$work/err")"
      failures=$((failures + 1))
    elif ! cmp -s "$work/native$i.wav" "$out"; then
      echo "FAIL [$cpu] ${cases[$i]}: output differs from the native run"
      failures=$((failures + 1))
    else
      echo "ok   [$cpu] ${cases[$i]}"
    fi
  done
done

total=$(( ${#cases[@]} * 2 ))
echo "$((total - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
