# Sourced by the Wine scripts: the environment of their Wine programs (wine_environment, at the end) and
# a test's Wine prefix made a Korean Windows 10, as the store PCs are.
#
#   make_wine_prefix [--fresh] [--window] [--win32]
#
# Uses WINEPREFIX and the caller's Wine environment (LANG=ko_KR.UTF-8 and LC_ALL give the default
# language 1042 and code page 949; TZ the time zone). The prefix is made once and kept; one made by an
# older bootstrap, or for other settings, is made again. --fresh makes it again anyway; --window adds
# what screenshots need (Wine draws the frames, since no window manager runs; the window's faces are
# shown with Korean and metric-compatible fonts); --win32 makes a 32-bit prefix (WINEARCH=win32) with
# the 32-bit loader. Without --win32 the prefix is a 64-bit Windows, in which the 32-bit release runs
# under WoW64 where wine32 is installed.
#
# A new prefix reports Windows 7 while its kernel32.dll carries 10.0, which the setup takes for a run
# from a protected folder and answers with a box before its window: every prefix is set to Windows 10.
# Returns 2, with the reason on standard error, when the prefix could not be made.

make_wine_prefix() {
  local fresh=0 window=0 arch=win64 who=${0##*/}
  while [ $# -gt 0 ]; do
    case $1 in
      --fresh) fresh=1 ;;
      --window) window=1 ;;
      --win32) arch=win32 ;;
      *) echo "make_wine_prefix: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  local loader=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
  [ "$arch" = win64 ] || loader=/usr/lib/wine/wine
  # What the prefix was made for; a prefix whose mark differs is made again.
  local want="korean windows 10, $arch, window $window"
  local mark="$WINEPREFIX/.talvona-prefix"
  if [ "$fresh" = 0 ] && [ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$mark" 2>/dev/null)" = "$want" ]; then
    return 0
  fi
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  local started
  started=$(date +%s%N)
  # Mono and Gecko are not wanted (they would ask to be installed).
  local overrides="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
  WINEARCH=$arch WINEDLLOVERRIDES=$overrides "$loader" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "$who: wineboot did not create $WINEPREFIX" >&2; return 2; }
  # winecfg sets the version's registry values (CurrentVersion 10.0, the build, the product name); the
  # value under HKCU\Software\Wine makes the version query say 10.0 to every program as well.
  WINEDLLOVERRIDES=$overrides "$loader" winecfg -v win10 >/dev/null 2>&1 || true
  "$loader" reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
  if [ "$window" = 1 ]; then
    local arial="DejaVu Sans"
    if fc-list 2>/dev/null | grep -q "Liberation Sans"; then arial="Liberation Sans"; fi
    "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    "$loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 돋움 /d NanumGothic /f >/dev/null 2>&1
    "$loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d "$arial" /f >/dev/null 2>&1
  fi
  "$wineserver" -w
  # The version is read back from the user hive that Wine has written out.
  if ! awk '/^\[Software\\\\Wine\]/ { key = 1; next } /^\[/ { key = 0 } key && /^"Version"="win10"/ { found = 1 }
            END { exit !found }' "$WINEPREFIX/user.reg"; then
    echo "$who: the new prefix $WINEPREFIX could not be set to Windows 10" >&2
    return 2
  fi
  echo "$want" >"$mark"
  local tenths=$((($(date +%s%N) - started) / 100000000))
  echo "$who: new Korean Windows 10 prefix ($arch) made in $((tenths / 10)).$((tenths % 10)) s"
}

# The environment every Wine script runs its programs in:
#
#   wine_environment PREFIX [--off PROGRAM]... [--home DIR] [--debug CHANNELS] [--host-time]
#
# Exports WINEPREFIX=PREFIX and a Korean system: LANG and LC_ALL ko_KR.UTF-8 give the default language
# 1042 and code page 949, TZ Korean time (UTC+9, so that a time zone applied twice or not at all shows;
# --host-time leaves TZ as it is). WINEDEBUG is -all unless --debug gives the channels. Mono and Gecko are
# not wanted (they would ask to be installed); each --off names a Wine program that must not run, e.g.
# winemenubuilder.exe where shell links are made for real, so that no menu entry or desktop file is
# written. --home DIR makes DIR (created) the HOME, so that nothing reaches the real home.
wine_environment() {
  local prefix=$1 overrides="mscoree,mshtml=" debug=-all home="" host_time=0
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --off) overrides="$overrides;$2=d"; shift ;;
      --home) home=$2; shift ;;
      --debug) debug=$2; shift ;;
      --host-time) host_time=1 ;;
      *) echo "wine_environment: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  export WINEPREFIX="$prefix" WINEDEBUG="$debug" LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8
  [ "$host_time" = 1 ] || export TZ=Asia/Seoul
  export WINEDLLOVERRIDES="$overrides"
  if [ -n "$home" ]; then
    export HOME="$home"
    mkdir -p "$HOME"
  fi
}
