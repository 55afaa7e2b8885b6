# Shared by the scripts (sourced, never run): the build's configure lines and
# the project's Wine prefix. Configure calls run from the checkout's root.

# Configures the Windows build (MinGW-w64, Release) in folder $1; any further
# arguments go to cmake.
configure_windows() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "$@"
}

# Configures the native sanitizer build (Debug) in folder $1.
configure_native() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug
}

# Configures the Windows build in folder $1, quietly, unless it is already.
ensure_windows_build() {
  if [ ! -f "$1/build.ninja" ]; then
    configure_windows "$1" >/dev/null
  fi
}

# Points WINEPREFIX at the project's prefix, unless one is chosen already,
# and quiets Wine's debug output. Wine's debugger is never started: a process
# that crashes ends at once with its exception code, where under winedbg it
# waited (up to minutes) and its Unix exit status read 0.
use_wine_prefix() {
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-d2r}"
  export WINEDEBUG="${WINEDEBUG:--all}"
  case ";${WINEDLLOVERRIDES:-};" in
    *";winedbg.exe=d;"*) ;;
    *) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d" ;;
  esac
}

# Makes the prefix once: its first start takes seconds.
make_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
  fi
}

# The Wine form of the absolute Unix path $1: the Z: drive, backslashes.
wine_path() {
  local p="$1"
  printf 'Z:%s\n' "${p//\//\\}"
}

# Whether scripts/run.sh needs scripts/setup.sh first: a tool, GoogleTest's
# sources or the Korean font missing.
run_needs_setup() {
  local tool fonts
  for tool in cmake ninja x86_64-w64-mingw32-g++-posix wine xvfb-run; do
    command -v "$tool" >/dev/null 2>&1 || return 0
  done
  [ -d /usr/src/googletest ] || return 0
  # Read whole before grep looks: with grep -q at the end of a pipe, fc-list
  # dies of SIGPIPE once grep has its match, and pipefail takes that for a
  # missing font, so every run would install again.
  fonts=$(fc-list 2>/dev/null) || return 0
  ! grep -qi nanumgothic <<<"$fonts"
}
