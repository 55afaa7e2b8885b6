#!/usr/bin/env bash
# Tests the release command end to end, from a copy of this checkout in a
# folder of its own (its own Release build, no compiler cache):
# - the scripts' check of what the run command needs, with a font list long
#   enough that a reader quitting early would cut it;
# - the headless demo's first run: a clean game check after its install and
#   its restore;
# - the demo source (with an empty folder added) released unsigned: the zip's
#   form, everything under one top folder, unpacked by another reader (unzip)
#   into a fresh folder whose names and bytes match SHA256SUMS.txt, the empty
#   folder in neither the folder nor the zip, the unpacked executable's
#   inspect and install --dry-run into a demo mod under Wine, one version
#   everywhere, the guide's names;
# - no test seam in the release: the released executable holds no seam
#   variable's name, where BUILD_DIR's (default build/win, the tests' build)
#   holds them;
# - reproducible: that executable against the same configuration (no seams)
#   built from this checkout in another folder at another time (the first
#   differing section is named), and the zip packed again from the same files;
# - signed with a throwaway self-signed code-signing certificate made here,
#   its password file holding a second line: verified, named, said to reach
#   no trusted root and to carry no time stamp, still inspecting under Wine,
#   its password in no argument, no environment and no output;
# - refused, leaving no zip: a wrong password, a certificate without code
#   signing, an expired certificate, a source with a required file missing;
#   before anything is built: names Windows cannot hold, an --out inside the
#   source, an --out Wine cannot run the executable in.
# Prints a summary and exits 1 when any check failed. RELEASE_TEST_DIR keeps
# the copy and its build there between runs instead of a new temporary folder.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh
# The release command's own Wine prefix, so no other installer holds the
# program-wide lock.
export WINEPREFIX="${RELEASE_WINEPREFIX:-$HOME/.wine-d2r-release}"
use_wine_prefix

for tool in unzip osslsigncode openssl python3 x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null 2>&1 || { scripts/setup.sh; break; }
done

build="${BUILD_DIR:-build/win}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

work=$(mktemp -d /tmp/release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy="${RELEASE_TEST_DIR:-$work/checkout}"

passed=()
failed=()
# check NAME COMMAND...: runs the command, its output kept for a failure.
check() {
  local check_title="$1"
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed+=("$check_title")
    echo "PASS  $check_title"
  else
    failed+=("$check_title")
    echo "FAIL  $check_title"
    sed 's/^/      /' "$work/check.log"
  fi
}

# ---------------------------------------------------------------- scripts
# A font list far longer than a pipe holds, the Korean font first: a check
# that quits reading at the match kills the list's writer, and under pipefail
# that read as a missing font, so every run installed again.
fonts_shim="$work/fonts-shim"
mkdir -p "$fonts_shim"
cat >"$fonts_shim/fc-list" <<'EOF'
#!/bin/sh
echo "/usr/share/fonts/truetype/nanum/NanumGothic.ttf: NanumGothic:style=Regular"
seq 1 20000 | sed 's|.*|/usr/share/fonts/other/Font&.ttf: Other Font &:style=Regular|'
EOF
chmod +x "$fonts_shim/fc-list"
setup_settled() {
  PATH="$fonts_shim:$PATH" bash -c 'set -euo pipefail; . scripts/lib.sh; ! run_needs_setup'
}
check "the run command needs no setup where every tool and the Korean font are" setup_settled

epoch="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH="$epoch"
version=$(sed -n 's/.*kAppVersion = "\([^"]*\)".*/\1/p' installer/contract.h)
name="Velmora-Pellandor-$version"
exe=VelmoraInstaller.exe

# The checkout as it stands (uncommitted changes too), without its builds.
mkdir -p "$copy"
tar -c --exclude=./build --exclude=./out --exclude=./.git --exclude='./build-*' . | tar -x -C "$copy"

# The demo source with an empty folder, which a zip cannot hold: the
# laid-out folder must leave it out too.
demo_source="$work/demo-source"
cp -R samples/demo-source "$demo_source"
mkdir -p "$demo_source/data/global/empty/deeper"

# ---------------------------------------------------------------- demo
# The headless demo's first run, in the copy (its out/ stays there) with
# BUILD_DIR's build: its demo mod lies in a stand-in game folder with its
# modinfo.json, so the install's and the restore's game check find no problem.
demo_clean() {
  local code=0
  (cd "$copy" && env -u DISPLAY RESET=1 BUILD_DIR="$build" scripts/run.sh) >"$work/demo.log" 2>&1 || code=$?
  tr -d '\r' <"$work/demo.log" >"$work/demo.txt"
  cat "$work/demo.txt"
  [ "$code" = 0 ] || { echo "run.sh ended with $code"; return 1; }
  grep -q '^설치가 완료되었습니다' "$work/demo.txt" && grep -q '^백업 복구가 완료되었습니다' "$work/demo.txt" ||
    { echo "no install and restore success"; return 1; }
  [ "$(grep -c '^\[정상\] 게임 폴더: 정상' "$work/demo.txt")" = 2 ] &&
    [ "$(grep -c '^\[정상\] modinfo.json: 정상' "$work/demo.txt")" = 2 ] &&
    [ "$(grep -c '^\[정상\] 게임 버전: 1\.' "$work/demo.txt")" = 2 ] || { echo "no clean game check twice"; return 1; }
  ! grep -E '^\[(문제|확인)\]|^게임 검사:' "$work/demo.txt"
}
check "the headless demo's install and restore end with a clean game check" demo_clean

# release OUT [ARGS...]: the copy's release command on the demo source.
release() {
  local out="$1"
  shift
  "$copy/scripts/release.sh" "$demo_source" --out "$out" "$@"
}

# ---------------------------------------------------------------- unsigned
echo "== release of the demo source, unsigned (builds the executable in $copy)"
unsigned="$work/unsigned"
release "$unsigned" 2>&1 | tee "$work/unsigned.log"
status=${PIPESTATUS[0]}
zip="$unsigned/$name.zip"
made() { [ "$status" = 0 ] && [ -f "$zip" ] && [ -d "$unsigned/$name" ]; }
check "unsigned release is made" made
check "the release says plainly the executable is unsigned" grep -q "$exe is NOT signed" "$work/unsigned.log"
check "the release prints every file with its size and SHA-256" \
  grep -Eq "^ +[0-9]+  [0-9a-f]{64}    VelmoraInstaller.exe$" "$work/unsigned.log"
check "zip: sorted, commit time, UTF-8 flag, no owner, permission or extra fields" \
  python3 scripts/release_checks.py zip-form "$zip" "$epoch" "$name"
empty_left_out() {
  grep -qx 'release: left out the empty folder data/global/empty' "$work/unsigned.log" &&
    [ ! -e "$unsigned/$name/data/global/empty" ] &&
    [ "$(unzip -Z1 "$zip" | grep -c '/empty/')" = 0 ]
}
check "an empty folder of the source is in neither the laid-out folder nor the zip" empty_left_out

unpacked="$work/unpacked"
mkdir "$unpacked"
unpacks() {
  unzip -q "$zip" -d "$unpacked" || return 1
  # Extract here makes the one folder, and nothing lands beside it.
  [ "$(ls -A "$unpacked")" = "$name" ] || { ls -A "$unpacked"; return 1; }
  [ -f "$unpacked/$name/읽어보기.txt" ] && [ -f "$unpacked/$name/$exe" ]
}
check "unzip (another reader than the writer) unpacks it into one folder $name" unpacks
unpacked="$unpacked/$name"
sums_match() {
  (cd "$unpacked" && sha256sum --strict -c SHA256SUMS.txt) || return 1
  # Every unpacked file is listed, and nothing more.
  diff <(cd "$unpacked" && find . -type f ! -name SHA256SUMS.txt | sed 's|^\./||' | LC_ALL=C sort) \
       <(sed 's/^[0-9a-f]\{64\}  //' "$unpacked/SHA256SUMS.txt" | LC_ALL=C sort)
}
check "unpacked names and bytes match SHA256SUMS.txt" sums_match
check "the zip, the guide and the version resource carry kAppVersion" \
  python3 scripts/release_checks.py version installer/contract.h "$zip" "$unpacked/읽어보기.txt" "$unpacked/$exe"
scripts/wine-run.sh "$unpacked/$exe" --help >"$work/usage.txt" 2>&1
check "the guide's buttons, commands and download check are the program's own" \
  python3 scripts/release_checks.py guide "$unpacked/읽어보기.txt" ui/window_layout.cpp "$unpacked/$exe" \
  "$work/usage.txt" "$name" unsigned

# inspects DIR: the executable there runs its inspect under Wine and passes.
inspects() {
  local out
  out=$(scripts/wine-run.sh "$1/$exe" inspect 2>&1 | tr -d '\r') || { echo "$out"; return 1; }
  grep -q '검사 성공' <<<"$out" || { echo "$out"; return 1; }
}
check "the unpacked executable inspects its source under Wine" inspects "$unpacked"
mod="$work/mods/VelmoraDemo"
mkdir -p "$mod/VelmoraDemo.mpq/data"
dry_run() {
  local out
  out=$(scripts/wine-run.sh "$unpacked/$exe" install "$(wine_path "$mod")" --dry-run 2>&1 | tr -d '\r') ||
    { echo "$out"; return 1; }
  grep -q '\[새 파일\] global/ui/layouts/hudpanelhd.json' <<<"$out" || { echo "$out"; return 1; }
  # A dry run writes nothing into the mod.
  [ -z "$(find "$mod/VelmoraDemo.mpq/data" -mindepth 1)" ] || { echo "the dry run wrote into the mod"; return 1; }
}
check "the unpacked executable runs install --dry-run into a demo mod under Wine" dry_run

# ---------------------------------------------------------------- seams
check "the released executable holds no test seam's name (UTF-8 or UTF-16LE)" \
  python3 scripts/release_checks.py seams none "$unpacked/$exe"
tests_build_has_seams() {
  [ -f "$build/$exe" ] || { echo "no $build/$exe: build it first"; return 1; }
  python3 scripts/release_checks.py seams some "$build/$exe"
}
check "the tests' executable in $build holds the seams' names, so the search finds them" tests_build_has_seams

# ---------------------------------------------------------------- reproducible
# The release's configuration built again, from this checkout, in a folder of
# its own: another source folder, another build folder, another time.
again="${RELEASE_AGAIN_DIR:-$root/build/release-again}"
echo "== building $exe again in $again (Release, no seams)"
configure_windows "$again" -DCMAKE_CXX_COMPILER_LAUNCHER= -DD2R_TEST_SEAMS=OFF >/dev/null &&
  cmake --build "$again" --target VelmoraInstaller -j"$(nproc)" >"$work/again.log" 2>&1 || cat "$work/again.log"
same_executable() {
  [ -f "$again/$exe" ] || { echo "no $again/$exe: its build failed"; return 1; }
  cmp -s "$copy/build/release/$exe" "$again/$exe" && cmp -s "$unpacked/$exe" "$again/$exe" && return 0
  echo "$copy/build/release/$exe and $again/$exe differ:"
  python3 scripts/release_checks.py first-difference "$copy/build/release/$exe" "$again/$exe"
  return 1
}
check "the executable built in another folder is byte for byte the same configuration's build in $again" \
  same_executable
same_zip() {
  python3 scripts/release_pack.py zip "$unsigned/$name" "$work/again.zip" --epoch "$epoch" &&
    cmp "$zip" "$work/again.zip"
}
check "the same executable and source pack the same zip bytes" same_zip

# ---------------------------------------------------------------- signed
certs="$work/certs"
mkdir -p "$certs/ca"
password='Vel mora-test pass 7!'
# The password is the file's first line; a second one must reach neither tool.
printf '%s\n%s\n' "$password" 'a note on a second line' >"$certs/password.txt"
printf '%s\n' 'not the password' >"$certs/wrong.txt"
# make_cert NAME USAGE START END: a self-signed certificate of that extended
# key usage and validity, with its key in NAME.pfx under the password.
make_cert() {
  cat >"$certs/$1.cnf" <<EOF
[ca]
default_ca = self
[self]
dir = $certs/ca
database = \$dir/index.txt
new_certs_dir = \$dir
rand_serial = yes
default_md = sha256
policy = any
x509_extensions = use
unique_subject = no
[any]
commonName = supplied
[use]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = $2
EOF
  : >"$certs/ca/index.txt"
  openssl req -new -newkey rsa:2048 -nodes -keyout "$certs/$1.key" -subj "/CN=Velmora Test $1" \
    -out "$certs/$1.csr" 2>/dev/null &&
    openssl ca -batch -config "$certs/$1.cnf" -selfsign -keyfile "$certs/$1.key" -in "$certs/$1.csr" \
      -startdate "$3" -enddate "$4" -notext -out "$certs/$1.pem" 2>/dev/null &&
    openssl pkcs12 -export -inkey "$certs/$1.key" -in "$certs/$1.pem" -out "$certs/$1.pfx" \
      -passout "file:$certs/password.txt"
}
yesterday=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
next_month=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
make_cert Signer codeSigning "$yesterday" "$next_month"
make_cert Server serverAuth "$yesterday" "$next_month"
make_cert Expired codeSigning 20200101000000Z 20210101000000Z

# The signing tools, each call's arguments and environment written down, so
# the password can be looked for where `ps` would show it.
shims="$work/shims"
mkdir -p "$shims"
for tool in openssl osslsigncode; do
  printf '#!/bin/sh\n{ printf "%%s\\n" "$0 $*"; env; } >>"%s"\nexec %s "$@"\n' "$work/calls.log" \
    "$(command -v "$tool")" >"$shims/$tool"
  chmod +x "$shims/$tool"
done

echo "== release of the demo source, signed"
signed="$work/signed"
PATH="$shims:$PATH" release "$signed" --sign "$certs/Signer.pfx" --password-file "$certs/password.txt" \
  >"$work/signed.log" 2>&1
status=$?
cat "$work/signed.log"
signed_made() { [ "$status" = 0 ] && [ -f "$signed/$name.zip" ] && grep -q "$exe is signed by Velmora Test Signer" \
  "$work/signed.log"; }
check "signed release is made and says who signed it" signed_made
# The certificate is its own root, which Windows does not trust, and no time
# stamp was asked for: the words must say both, and promise no verified
# publisher.
signed_words() {
  grep -q 'the signature is made' "$work/signed.log" &&
    grep -q 'does not reach a trusted root' "$work/signed.log" &&
    grep -q 'Windows will show an unknown publisher' "$work/signed.log" &&
    grep -q 'No time stamp was given (--timestamp): the signature stops verifying when the certificate expires' \
      "$work/signed.log" &&
    ! grep -q 'and verified' "$work/signed.log"
}
check "a self-signed signature is said to reach no trusted root, and to stop with the certificate" signed_words
signed_unpacked="$work/signed-unpacked"
mkdir "$signed_unpacked"
unzip -q "$signed/$name.zip" -d "$signed_unpacked"
signed_unpacked="$signed_unpacked/$name"
verifies() {
  osslsigncode verify -in "$signed_unpacked/$exe" -CAfile "$certs/Signer.pem" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; return 1; }
  grep -q 'Subject: /CN=Velmora Test Signer' "$work/verify.log" &&
    grep -q 'Message digest algorithm  : SHA256' "$work/verify.log" || { cat "$work/verify.log"; return 1; }
}
check "osslsigncode verify accepts the unpacked executable and names its signer" verifies
check "the signed executable still inspects its source under Wine" inspects "$signed_unpacked"
check "the signed release's hashes are the signed executable's" \
  bash -c "cd '$signed_unpacked' && sha256sum --strict -c SHA256SUMS.txt"
check "the signed release's guide names its signer" \
  python3 scripts/release_checks.py guide "$signed_unpacked/읽어보기.txt" ui/window_layout.cpp \
  "$signed_unpacked/$exe" "$work/usage.txt" "$name" untrusted "Velmora Test Signer"

# ---------------------------------------------------------------- refusals
# refused NAME MESSAGE ARGS...: the release stops with the message, a
# non-zero exit and no zip or release folder.
refused() {
  local out="$work/refused-$1" message="$2"
  shift 2
  local code=0
  PATH="$shims:$PATH" release "$out" "$@" >"$work/refused.log" 2>&1 || code=$?
  cat "$work/refused.log" | tee -a "$work/all-output.log"
  [ "$code" != 0 ] || { echo "exit code 0"; return 1; }
  grep -qF "$message" "$work/refused.log" || { echo "no message '$message'"; return 1; }
  [ -z "$(find "$out" -mindepth 1 2>/dev/null)" ] || { echo "left behind:"; find "$out" -mindepth 1; return 1; }
}
check "a wrong password is refused, nothing left" refused password "cannot open $certs/Signer.pfx with the password" \
  --sign "$certs/Signer.pfx" --password-file "$certs/wrong.txt"
check "a certificate without code signing is refused, nothing left" refused usage "is not for code signing" \
  --sign "$certs/Server.pfx" --password-file "$certs/password.txt"
check "an expired certificate is refused, nothing left" refused expired "has expired" \
  --sign "$certs/Expired.pfx" --password-file "$certs/password.txt"
hidden() {
  cat "$work/unsigned.log" "$work/signed.log" "$work/all-output.log" >"$work/every-output.log" 2>/dev/null
  ! grep -qF "$password" "$work/every-output.log" "$work/calls.log" || {
    grep -lF "$password" "$work/every-output.log" "$work/calls.log"
    return 1
  }
  grep -q -- '-readpass' "$work/calls.log"
}
check "the password is in no argument, environment or output" hidden

broken="$work/broken-source"
cp -R samples/demo-source "$broken"
rm "$broken/data/global/ui/layouts/quickrestarthudhd.json"
broken_refused() {
  local code=0 out="$work/refused-broken"
  "$copy/scripts/release.sh" "$broken" --out "$out" >"$work/broken.log" 2>&1 || code=$?
  cat "$work/broken.log"
  [ "$code" != 0 ] &&
    grep -q '필수 source 누락: data/global/ui/layouts/quickrestarthudhd.json' "$work/broken.log" &&
    grep -q "inspection refused the source" "$work/broken.log" &&
    [ -z "$(find "$out" -mindepth 1 2>/dev/null)" ]
}
check "a source with a required file missing is refused, no zip left" broken_refused

# refused_early SOURCE OUT MESSAGE: the release stops with the message before
# it builds anything, and makes nothing at OUT.
refused_early() {
  local code=0 source="$1" out="$2" message="$3"
  "$copy/scripts/release.sh" "$source" --out "$out" >"$work/early.log" 2>&1 || code=$?
  cat "$work/early.log"
  [ "$code" != 0 ] || { echo "exit code 0"; return 1; }
  grep -qF -- "$message" "$work/early.log" || { echo "no message '$message'"; return 1; }
  ! grep -q '== building' "$work/early.log" || { echo "refused only after building"; return 1; }
  [ ! -e "$out" ] || { echo "left behind:"; find "$out"; return 1; }
}
unholdable="$work/unholdable-source"
cp -R samples/demo-source "$unholdable"
# Names Windows cannot hold, and each as the refusal shows it (in quotes,
# with quotes, backslashes and control characters escaped).
bad_names=('a:b.json' 'x*y.json' 'q"uote.txt' 'lt<gt>.txt' 'pipe|.txt' 'quest?.txt' 'back\slash.txt'
  '..\..\..\evil.txt' 'con.json' 'nul.txt' 'dot.' 'space ' $'new\nline.txt' $'tab\t.txt')
bad_shown=('"data/a:b.json"' '"data/x*y.json"' '"data/q\"uote.txt"' '"data/lt<gt>.txt"' '"data/pipe|.txt"'
  '"data/quest?.txt"' '"data/back\\slash.txt"' '"data/..\\..\\..\\evil.txt"' '"data/con.json"'
  '"data/nul.txt"' '"data/dot."' '"data/space "' '"data/new\nline.txt"' '"data/tab\t.txt"')
for bad in "${bad_names[@]}"; do
  printf '{}' >"$unholdable/data/$bad"
done
names_refused() {
  refused_early "$unholdable" "$work/refused-names" "release: the source holds ${#bad_names[@]} name(s)" || return 1
  local one
  for one in "${bad_shown[@]}"; do
    grep -qF "release: $one: a name Windows cannot hold" "$work/early.log" || { echo "no refusal of $one"; return 1; }
  done
}
check "names Windows cannot hold are refused, each named on one line, before building" names_refused
inside="$work/inside-source"
cp -R samples/demo-source "$inside"
check "an --out inside the source is refused before anything is made" \
  refused_early "$inside" "$inside/data/out" "lies inside the install source"
check "an --out with a backslash is refused as the output's fault, not the source's" \
  refused_early "$demo_source" "$work/back\\slash" 'its folder "back\\slash" is a name Windows cannot hold'

echo
echo "Release test: ${#passed[@]} passed, ${#failed[@]} failed"
for f in "${failed[@]}"; do
  echo "  failed: $f"
done
[ "${#failed[@]}" = 0 ]
