#!/usr/bin/env bash
# Makes the project's Wine prefix once and points the dialog fonts at a CJK
# font, so Korean text is readable in the window. With LOGPIXELS set (for
# example 144), the prefix's screen scaling is set to that DPI; it holds for
# the whole prefix, so give such a prefix a name of its own.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
use_wine_prefix
make_wine_prefix
if ! grep -q '"MS Shell Dlg"="NanumGothic"' "$WINEPREFIX/system.reg" 2>/dev/null; then
  key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  for f in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "MS Sans Serif" "Segoe UI" "Arial" "Microsoft Sans Serif"; do
    wine reg add "$key" /v "$f" /t REG_SZ /d "NanumGothic" /f >/dev/null 2>&1 || true
  done
  wineserver -w || true
fi
# No debugger for a crash in this prefix either, when wine is started by hand
# (the scripts also keep winedbg from starting, see use_wine_prefix): an
# empty Debugger ends a crashed process at once with its exception code.
if grep -q '^"Debugger"="winedbg' "$WINEPREFIX/system.reg" 2>/dev/null; then
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || true
fi
if [ -n "${LOGPIXELS:-}" ] &&
   ! grep -qi "\"LogPixels\"=$(printf 'dword:%08x' "$LOGPIXELS")" "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$LOGPIXELS" /f >/dev/null 2>&1
  # Every process reads the scaling when it starts: the next ones see it.
  wineserver -w || true
fi
