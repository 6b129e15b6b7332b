#!/usr/bin/env bash
# Checks that what a make target needs is there, and installs the Debian
# packages that provide what is missing.
#
#   tools/install-packages.sh build        g++, CMake and make (`make`, `make run`)
#   tools/install-packages.sh test         also g++-multilib, googletest and
#                                          python3, and pgn-extract, an outside
#                                          check of the PGN code that the tests
#                                          use when it is installed (`make test`)
#   tools/install-packages.sh build python3   a set and single packages
#
# Run as root, or by a user whom sudo lets in without a password, it installs
# what is missing with apt-get. Anyone else gets the one apt-get line to run,
# and the script fails. A package that is only used when it is installed
# (pgn-extract) is installed along with the others, but its absence alone
# fails only under CI (CI=true), which must run every check. Each package is
# looked for by what it provides (a program on PATH, a 32-bit compiler,
# GoogleTest's sources), so a toolchain that did not come from Debian's
# packages counts too.
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 build|test|PACKAGE..." >&2
  exit 2
fi
required=()
optional=()
for word in "$@"; do
  case "$word" in
    build) required+=(g++ cmake make) ;;
    test)
      required+=(g++ cmake make g++-multilib googletest python3)
      optional+=(pgn-extract)
      ;;
    *) required+=("$word") ;;
  esac
done
if [ "${CI:-}" = "true" ]; then
  required+=("${optional[@]}")
  optional=()
fi

GTEST_DIR=${OMBRELISK_GTEST_DIR:-/usr/src/googletest}

# Whether g++ builds and links a 32-bit program.
have_m32_toolchain() {
  command -v g++ >/dev/null 2>&1 || return 1
  local probe status
  probe=$(mktemp "${TMPDIR:-/tmp}/ombrelisk-m32-probe.XXXXXX") || return 1
  echo 'int main() {}' | g++ -m32 -x c++ - -o "$probe" >/dev/null 2>&1
  status=$?
  rm -f "$probe"
  return $status
}

# pgn-extract: on PATH, or the program that the installed package holds
# (Debian puts it in /usr/games, which not every PATH has).
have_pgn_extract() {
  command -v pgn-extract >/dev/null 2>&1 && return 0
  local file
  while IFS= read -r file; do
    case "$file" in */pgn-extract) [ -f "$file" ] && [ -x "$file" ] && return 0 ;; esac
  done < <(dpkg -L pgn-extract 2>/dev/null)
  return 1
}

have() {
  case "$1" in
    g++ | cmake | make | python3) command -v "$1" >/dev/null 2>&1 ;;
    g++-multilib) have_m32_toolchain ;;
    googletest) [ -f "$GTEST_DIR/CMakeLists.txt" ] ;;
    pgn-extract) have_pgn_extract ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed' ;;
  esac
}

# Each package once, a required one not among the optional ones.
declare -A listed=()
words=("${required[@]}")
required=()
for package in "${words[@]}"; do
  [ -n "${listed[$package]:-}" ] || { listed[$package]=1; required+=("$package"); }
done
words=("${optional[@]}")
optional=()
for package in "${words[@]}"; do
  [ -n "${listed[$package]:-}" ] || { listed[$package]=1; optional+=("$package"); }
done

missing() {
  local package
  for package in "$@"; do
    have "$package" || echo "$package"
  done
}

mapfile -t missing_required < <(missing "${required[@]}")
mapfile -t missing_optional < <(missing "${optional[@]}")
wanted=("${missing_required[@]}" "${missing_optional[@]}")
[ ${#wanted[@]} -eq 0 ] && exit 0

# How this user can run apt-get: directly as root, or through sudo without
# a password; nothing when neither.
installer=()
if [ "$(id -u)" -eq 0 ]; then
  installer=(env)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  installer=(sudo -n env)
fi

if [ ${#installer[@]} -gt 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing the missing Debian packages: ${wanted[*]}"
  "${installer[@]}" DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${installer[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${wanted[@]}" >/dev/null
  mapfile -t missing_required < <(missing "${required[@]}")
  mapfile -t missing_optional < <(missing "${optional[@]}")
  if [ ${#missing_required[@]} -gt 0 ]; then
    echo "Still missing after apt-get: ${missing_required[*]}" >&2
    exit 1
  fi
  if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "Not installed: ${missing_optional[*]}; the checks that use it are skipped."
  fi
  exit 0
fi

if [ ${#missing_required[@]} -eq 0 ]; then
  echo "Not installed: ${missing_optional[*]}; the checks that use it are skipped" \
    "(sudo apt-get install ${missing_optional[*]})."
  exit 0
fi
echo "Not installed: ${missing_required[*]}" >&2
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "(and ${missing_optional[*]}, used when it is installed). Install them with" >&2
else
  echo "Install them with" >&2
fi
echo "    sudo apt-get install ${wanted[*]}" >&2
if ! command -v apt-get >/dev/null 2>&1; then
  echo "(this machine has no apt-get: install what provides them another way)" >&2
fi
exit 1
