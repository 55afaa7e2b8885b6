#!/usr/bin/env bash
# Makes what a player downloads, from an install source:
#   scripts/release.sh <install source folder> [--out <folder>]
#                      [--sign <pfx file> --password-file <file> [--timestamp <url>]]
# Builds the executable in Release in a build folder of its own
# (RELEASE_BUILD_DIR, default build/release; never through a compiler cache,
# so a path in the binary cannot hide behind a cache hit), lays it out beside
# the source's data, installer_sources and variants folders and 읽어보기.txt,
# signs it when asked, lets the executable's own inspection judge the folder
# under Wine, writes SHA256SUMS.txt and packs <product>-<version>.zip into the
# output folder (default out/release), beside the laid-out folder; inside the
# zip everything lies under that one folder, <product>-<version>/. What
# Windows cannot hold (a name in the source, the output's path) is refused
# before anything is built.
# The name and version come from installer/contract.h; every time that can
# reach the output comes from the commit (SOURCE_DATE_EPOCH), so the same
# commit and source give the same executable and zip. A refusal anywhere
# leaves no zip and no release folder of that name. Installs what it needs on
# a fresh Debian machine. Wine runs in a prefix of the release's own
# (RELEASE_WINEPREFIX, default ~/.wine-d2r-release).
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh

fail() {
  echo "release: $*" >&2
  exit 1
}
usage() {
  echo "usage: scripts/release.sh <install source folder> [--out <folder>]" >&2
  echo "       [--sign <pfx file> --password-file <file> [--timestamp <url>]]" >&2
  exit 2
}
# An argument path as an absolute one, read from where the script was started.
absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$caller/$1" ;;
  esac
}

source_dir=""
out="$root/out/release"
pfx=""
password_file=""
timestamp_url=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || usage; out=$(absolute "$2"); shift 2 ;;
    --sign) [ $# -ge 2 ] || usage; pfx=$(absolute "$2"); shift 2 ;;
    --password-file) [ $# -ge 2 ] || usage; password_file=$(absolute "$2"); shift 2 ;;
    --timestamp) [ $# -ge 2 ] || usage; timestamp_url="$2"; shift 2 ;;
    -*) usage ;;
    *) [ -z "$source_dir" ] || usage; source_dir=$(absolute "$1"); shift ;;
  esac
done
[ -n "$source_dir" ] || usage
[ -d "$source_dir" ] || fail "no install source folder at $source_dir"
if [ -n "$pfx" ] || [ -n "$password_file" ] || [ -n "$timestamp_url" ]; then
  [ -n "$pfx" ] && [ -n "$password_file" ] || fail "--sign and --password-file go together (--timestamp needs both)"
  [ -f "$pfx" ] || fail "no certificate file at $pfx"
  [ -f "$password_file" ] || fail "no password file at $password_file"
  # The password is the file's first line up to its LF: a CR before it would
  # become part of the password.
  IFS= read -r first_line <"$password_file" || [ -n "$first_line" ] || fail "$password_file is empty"
  [[ "$first_line" != *$'\r'* ]] || fail "$password_file has CR LF line ends: save it with LF (Unix) line ends"
  unset first_line
fi

# The output folder is judged before anything is made in it.
source_real=$(realpath "$source_dir")
out_real=$(realpath -m "$out")
case "$out_real/" in
  "$source_real/"*)
    fail "--out $out lies inside the install source $source_dir, so the release would copy itself: pick a folder outside it" ;;
esac

needs_setup=0
for tool in cmake ninja x86_64-w64-mingw32-g++-posix wine python3 osslsigncode openssl; do
  command -v "$tool" >/dev/null 2>&1 || needs_setup=1
done
if [ "$needs_setup" = 1 ]; then
  scripts/setup.sh
fi
# What Windows cannot hold stops the release before anything is built: the
# output folder's path (the executable runs there under Wine), and every name
# in the folders that go into the zip.
python3 scripts/release_pack.py out "$out_real" || exit 1
python3 scripts/release_pack.py source "$source_dir" data installer_sources variants || exit 1
# A Wine prefix of the release's own: an installer window left open in the
# demo's prefix holds the program-wide lock there, and the inspection would
# be refused as a second copy.
export WINEPREFIX="${RELEASE_WINEPREFIX:-$HOME/.wine-d2r-release}"
scripts/wine-prefix.sh

# The product's one home for its name and version.
contract_text() {
  sed -n "s/.*$1 = \"\\([^\"]*\\)\".*/\\1/p" installer/contract.h
}
app_name=$(contract_text kAppName)
version=$(contract_text kAppVersion)
mod_name=$(contract_text kModName)
[ -n "$app_name" ] && [ -n "$version" ] && [ -n "$mod_name" ] ||
  fail "installer/contract.h names no kAppName, kAppVersion or kModName"
product=$(printf '%s' "$mod_name" | sed 's/[^A-Za-z0-9]\{1,\}/-/g; s/^-//; s/-$//')
name="$product-$version"
exe=VelmoraInstaller.exe
case "$source_real/" in
  "$out_real/$name/"*)
    fail "the install source lies in $out/$name, which the release replaces: move it elsewhere first" ;;
esac

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    fail "no commit to take the time from: run this in a git checkout, or set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH

mkdir -p "$out"
# A failed run must not leave a zip that looks like its own result.
rm -rf "${out:?}/$name" "$out/$name.zip"
work=$(mktemp -d "$out/.$name.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Signing: the certificate is judged before anything is built, and its
# password only ever travels as a file's name (openssl's file:, osslsigncode's
# -readpass), never as an argument or in the environment. Both tools are
# handed the same file, holding the first line alone: openssl reads only the
# first line of a file, osslsigncode the whole of it.
signer=""
if [ -n "$pfx" ]; then
  (umask 077 && sed -n '1p' "$password_file" >"$work/password")
  password_file_given="$password_file"
  password_file="$work/password"
  leaf="$work/leaf.pem"
  chain="$work/chain.pem"
  pkcs12() {
    openssl pkcs12 -in "$pfx" -passin "file:$password_file" -nokeys "$@" 2>/dev/null ||
      openssl pkcs12 -legacy -in "$pfx" -passin "file:$password_file" -nokeys "$@" 2>/dev/null
  }
  pkcs12 -clcerts -out "$leaf" ||
    fail "cannot open $pfx with the password in $password_file_given (a wrong password, or no PKCS#12 file)"
  pkcs12 -out "$chain" || fail "cannot read the certificates in $pfx"
  grep -q 'BEGIN CERTIFICATE' "$leaf" || fail "$pfx holds no certificate for its key"
  # The signer by the name Windows shows on the file's Digital Signatures page.
  subject=$(openssl x509 -in "$leaf" -noout -subject -nameopt utf8,sep_comma_plus,space_eq | sed 's/^subject=//')
  signer=$(printf '%s\n' "$subject" | sed -n 's/.*CN = \([^,]*\).*/\1/p')
  signer="${signer:-$subject}"
  # Read whole before grep looks: grep -q at the end of a pipe would end it
  # early, and pipefail would take the writer's SIGPIPE for a failure.
  extended_usage=$(openssl x509 -in "$leaf" -noout -ext extendedKeyUsage 2>/dev/null) || true
  if ! grep -q 'Code Signing' <<<"$extended_usage"; then
    fail "the certificate of $signer is not for code signing (no Code Signing extended key usage)"
  fi
  usage_line=$(openssl x509 -in "$leaf" -noout -ext keyUsage 2>/dev/null | sed -n '2s/^ *//p')
  if [ -n "$usage_line" ] && ! grep -q 'Digital Signature' <<<"$usage_line"; then
    fail "the certificate of $signer does not allow digital signatures (key usage: $usage_line)"
  fi
  not_after=$(openssl x509 -in "$leaf" -noout -enddate | sed 's/^notAfter=//')
  openssl x509 -in "$leaf" -noout -checkend 0 >/dev/null ||
    fail "the certificate of $signer has expired ($not_after)"
  not_before=$(openssl x509 -in "$leaf" -noout -startdate | sed 's/^notBefore=//')
  [ "$(date -d "$not_before" +%s)" -le "$(date +%s)" ] ||
    fail "the certificate of $signer is not valid before $not_before"
fi

build="${RELEASE_BUILD_DIR:-build/release}"
echo "== building $exe in $build (Release)"
# Without the test seams: a released executable answers to no test variable.
configure_windows "$build" -DCMAKE_CXX_COMPILER_LAUNCHER= -DD2R_TEST_SEAMS=OFF >/dev/null
cmake --build "$build" --target VelmoraInstaller -j"$(nproc)"

echo "== laying out $name"
app="$work/$name"
mkdir "$app"
cp "$build/$exe" "$app/"
# The source as the executable looks for it beside itself; nothing else of
# the author's folder goes along.
for folder in data installer_sources variants; do
  if [ -e "$source_dir/$folder" ]; then
    cp -R "$source_dir/$folder" "$app/"
  fi
done
# A zip holds files only, so an empty folder is left out of the laid-out
# folder too: both hold the same.
find "$app" -mindepth 1 -type d -empty -printf 'release: left out the empty folder %P\n' -delete

if [ -n "$pfx" ]; then
  echo "== signing $exe for $signer"
  sign_args=(sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 -n "$mod_name" -in "$app/$exe"
             -out "$work/signed.exe")
  if [ -n "$timestamp_url" ]; then
    sign_args+=(-ts "$timestamp_url")
  fi
  if ! osslsigncode "${sign_args[@]}" >"$work/sign.log" 2>&1; then
    cat "$work/sign.log" >&2
    fail "osslsigncode could not sign $exe"
  fi
  mv "$work/signed.exe" "$app/$exe"
  # The chain is checked against the system's authorities and the file's own
  # certificates, so a certificate of the author's own making verifies too:
  # what this proves is that the signature is whole and is the signer's.
  cat /etc/ssl/certs/ca-certificates.crt "$chain" >"$work/trusted.pem" 2>/dev/null || cp "$chain" "$work/trusted.pem"
  if ! osslsigncode verify -in "$app/$exe" -CAfile "$work/trusted.pem" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log" >&2
    fail "the signature of $exe does not verify"
  fi
  grep -q 'Signature verification: ok' "$work/verify.log" || fail "the signature of $exe does not verify"
  # Whether Windows will name the signer: only a chain that reaches a root it
  # trusts does that, and the system's bundle is the nearest list of those
  # here. A chain that does not still makes a whole signature, and the
  # release goes ahead with words that say what Windows will show instead.
  trusted_chain=0
  system_roots=/etc/ssl/certs/ca-certificates.crt
  if [ -f "$system_roots" ] &&
    osslsigncode verify -in "$app/$exe" -CAfile "$system_roots" -TSA-CAfile "$system_roots" \
      >"$work/trust.log" 2>&1 && grep -q 'Signature verification: ok' "$work/trust.log"; then
    trusted_chain=1
  fi
fi

echo "== inspecting the laid-out folder with its own $exe"
before=$(cd "$app" && find . | sort)
inspect_status=0
inspection=$(scripts/wine-run.sh "$app/$exe" inspect 2>&1 | tr -d '\r') || inspect_status=$?
echo "$inspection"
[ "$inspect_status" = 0 ] || fail "the executable's own inspection refused the source (exit code $inspect_status): no zip made"
[ "$(cd "$app" && find . | sort)" = "$before" ] || fail "the inspection left files in the release folder"

echo "== packing"
readme_args=(--name "$app_name" --version "$version" --exe "$exe" --folder "$name")
if [ -n "$pfx" ]; then
  readme_args+=(--signer "$signer")
  [ "$trusted_chain" = 1 ] || readme_args+=(--untrusted)
fi
python3 scripts/release_pack.py readme release/readme-ko.txt.in "$app/읽어보기.txt" "${readme_args[@]}"
python3 scripts/release_pack.py sums "$app"
python3 scripts/release_pack.py zip "$app" "$work/$name.zip" --epoch "$SOURCE_DATE_EPOCH"

# The folder first and the zip last: a zip in the output is a whole release.
mv "$app" "$out/$name"
mv "$work/$name.zip" "$out/$name.zip"

echo
echo "Made $out/$name.zip and the folder it packs, $out/$name/:"
echo "      size  sha-256"
python3 scripts/release_pack.py list "$out/$name" "$out/$name.zip"
echo
if [ -n "$pfx" ]; then
  if [ "$trusted_chain" = 1 ]; then
    echo "$exe is signed by $signer (SHA-256${timestamp_url:+, time-stamped by $timestamp_url}) and verified up to"
    echo "a root of the system's CA bundle ($system_roots)."
  else
    echo "$exe is signed by $signer (SHA-256${timestamp_url:+, time-stamped by $timestamp_url}): the signature is made"
    echo "and whole, but its certificate chain does not reach a trusted root (it does not verify against"
    echo "$system_roots), so Windows will show an unknown publisher (\"알 수 없는 게시자\") and may"
    echo "show \"Windows의 PC 보호\" (SmartScreen) as for an unsigned file."
  fi
  if [ -z "$timestamp_url" ]; then
    echo "No time stamp was given (--timestamp): the signature stops verifying when the certificate expires"
    echo "($not_after)."
  fi
else
  echo "$exe is NOT signed: Windows will show \"Windows의 PC 보호\" (SmartScreen) when a player starts it."
  echo "읽어보기.txt tells players how to check the download against SHA256SUMS.txt; publish the hashes above"
  echo "beside the download."
fi
