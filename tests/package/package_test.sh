#!/usr/bin/env bash
# The Debian package from end to end: scripts/make-package builds it, lintian
# finds no error, every program's manual page follows its --help, and the
# package installed into a private root (its own dpkg database) puts the
# plug-in where lilv, the render tool and a VST 3 scan find it; removed again,
# it leaves nothing behind.
#   package_test.sh SOURCE BUILD VST3_SCAN
set -euo pipefail
top=$1 build=$2 scan=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deb=$(bash "$top/scripts/make-package" "$build" "$work") || fail "make-package failed"
version=$("$build/trumblex44-render" --version | awk 'NR == 1 {print $2}')
[ "$deb" = "$work/trumblex44_${version}_amd64.deb" ] || fail "the package is named $deb"
echo "built $deb"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/lib/vst3/Trumblex44.vst3/Contents/x86_64-linux/Trumblex44.so ./usr/lib/lxvst/Trumblex44.so \
  ./usr/lib/lv2/Trumblex44.lv2/manifest.ttl ./usr/lib/lv2/Trumblex44.lv2/Trumblex44_dsp.so \
  ./usr/lib/lv2/Trumblex44.lv2/Trumblex44_ui.so ./usr/share/doc/trumblex44/copyright \
  ./usr/share/doc/trumblex44/changelog.gz ./usr/share/trumblex44/pipewire/trumblex44-microphone.conf; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -q '^./usr/share/metainfo/.*\.metainfo\.xml$' <<<"$contents" || fail "the package lacks its metainfo"
# The microphone chain's unit runs the config the package ships, and nothing switches it on.
unit=./usr/lib/systemd/user/trumblex44-microphone.service
grep -qxF "$unit" <<<"$contents" || fail "the package lacks $unit"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$unit" |
  grep -qxF 'ExecStart=/usr/bin/pipewire -c "/usr/share/trumblex44/pipewire/trumblex44-microphone.conf"' ||
  fail "the unit does not run the packaged config"
grep -q 'pipewire.conf.d' <<<"$contents" && fail "the package makes the sound server itself load the chain"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcairo2 libsndfile1 libjack; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

lintian_out=$(lintian --fail-on error "$deb" 2>&1) || { echo "$lintian_out"; fail "lintian reports an error"; }
echo "lintian: ${lintian_out:-nothing to report}"

# Each program has a manual page, and it names every option the program's --help does.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
programs=$(cd "$unpacked/usr/bin" && ls)
for program in trumblex44-editor trumblex44-live trumblex44-mic trumblex44-render; do
  grep -qx "$program" <<<"$programs" || fail "the package lacks $program"
done
for program in $programs; do
  page=$unpacked/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  text=$(zcat "$page" | sed 's/\\-/-/g')
  grep -q "^\.TH \"\?${program^^}\"\? \"\?1\"\? .*$version" <<<"$text" || fail "$program's page is not of section 1 and $version"
  options=$("$unpacked/usr/bin/$program" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ') || true
  [ -n "$options" ] || fail "$program --help lists no options"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$program's page lacks $option"
  done
done
# trumblex44-mic's page lists the packaged plug-in's controls, whatever is installed on the machine.
[[ $(zcat "$unpacked/usr/share/man/man1/trumblex44-mic.1.gz") == *"Cosmic Defect"* ]] ||
  fail "trumblex44-mic's page lacks the plug-in's controls"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.xml >/dev/null || fail "the metainfo does not validate"

# Installed into a root of its own; the libraries it depends on are the system's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --force-not-root --log=/dev/null)
"${dpkg[@]}" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i failed"
"${dpkg[@]}" -s trumblex44 | grep -q '^Status: install ok installed' || fail "dpkg does not have it installed"

export HOME=$work/home # no plug-in of the user's in the way
mkdir -p "$HOME"
LV2_PATH=$root/usr/lib/lv2 lv2ls | grep -qx 'https://trumblex44.invalid/lv2/plugin' || fail "lilv does not find the LV2 plug-in"
scanned=$("$scan" "$root/usr/lib/vst3") || fail "the VST 3 scan failed"
# The plug-in reports the version the programs print.
grep -qP "^$root/usr/lib/vst3/Trumblex44.vst3\tAudio Module Class\tTRUMBLEX44\t\Q$version\E\$" <<<"$scanned" ||
  fail "the VST 3 scan found: $scanned"
for program in $programs; do
  [ "$("$root/usr/bin/$program" --version | head -1)" = "$program $version" ] || fail "$program --version"
done
nm -D --defined-only "$root/usr/lib/lxvst/Trumblex44.so" | grep -qw VSTPluginMain || fail "no VST 2 entry point"
render=$root/usr/bin/trumblex44-render
"$render" --list | grep -q '^  4  Pixel Dancer$' || fail "the installed render tool does not find the installed plug-in"
sox -n -r 48000 -c 2 -b 16 "$work/in.wav" synth 0.2 sine 440 || fail "sox failed"
"$render" "$work/in.wav" "$work/out.wav" --quiet || fail "the installed render tool cannot render"
# trumblex44-mic checks a setting against the controls of the LV2 plug-in on
# LV2_PATH before it looks for a sound server.
said=$(LV2_PATH=$root/usr/lib/lv2 XDG_RUNTIME_DIR=$work PIPEWIRE_REMOTE=nothing-here \
  "$root/usr/bin/trumblex44-mic" set Model=5 2>&1) && fail "trumblex44-mic set Model=5 succeeded"
[ "$said" = "trumblex44-mic: Model = 5 is outside its range, 0 to 4" ] ||
  fail "the installed trumblex44-mic does not find the installed plug-in: $said"
echo "installed: lilv, the render tool, trumblex44-mic and a VST 3 scan find the plug-in"

"${dpkg[@]}" -r trumblex44 >/dev/null 2>&1 || fail "dpkg -r failed"
"${dpkg[@]}" -s trumblex44 2>/dev/null | grep -q '^Status: install ok installed' && fail "still installed"
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/*')
[ -z "$left" ] || fail "left after removal: $left"
echo "removed: nothing left"
echo PASS
