#!/usr/bin/env bash
# The installers under Wine's msiexec, each in a fresh prefix of the
# test's bitness: trevanqo-<bits>-machine.msi writes its keys under
# HKLM\Software\Classes and nothing under HKCU, trevanqo-<bits>-user.msi
# under HKCU\Software\Classes and nothing under HKLM's (exported before
# and after, byte for byte the same), the type library
# under locale 0 and 409 in both; after the per-machine install the
# example and the VBScript test run against the installed DLL; `msiexec
# /x` leaves no key and no file.
#   msi_check.sh WIN_BUILD_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win=$1
work=$2
bits=${TREVANQO_WINE_BITS:-64}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
linux=${TREVANQO_LINUX_BUILD_DIR:?the Linux build folder}
typeinfo=$("$linux/tools/trevanqo" typeinfo)
clsid=$(grep -E '^coclass GPS_Reading ' <<<"$typeinfo" | grep -o '{[^}]*}')
libid=$(grep -E '^library ' <<<"$typeinfo" | grep -o '{[^}]*}')

has_key() { wine reg query "$1" >/dev/null 2>&1; }

for scope in machine user; do
  msi=$win/component/trevanqo-$bits-$scope.msi
  [ -f "$msi" ] || { fail "no $msi"; continue; }
  source "$here/wine_prefix.sh" "$work/$scope"
  msi_w=$(winepath -w "$msi" | tr -d '\r')
  if [ "$scope" = machine ]; then
    own=HKLM; other=HKCU; folder_var=ProgramFiles
  else
    own=HKCU; other=HKLM; folder_var=LOCALAPPDATA
  fi
  # A per-user install writes nothing under HKLM\Software\Classes: its
  # export before and after is the same.
  # (Into the fresh prefix's folder, with /y: reg asks before it
  # overwrites a file, and would wait for an answer.)
  export_classes() {
    wine reg export "HKLM\\Software\\Classes" "$(winepath -w "$prefix_parent/$1" | tr -d '\r')" /y </dev/null >/dev/null 2>&1
  }
  [ "$scope" = machine ] || export_classes user-before.reg || fail "cannot export HKLM\\Software\\Classes"
  wine msiexec /i "$msi_w" /qn || fail "$scope: msiexec /i exits $?"
  if [ "$scope" = user ]; then
    export_classes user-after.reg || fail "cannot export HKLM\\Software\\Classes"
    cmp -s "$prefix_parent/user-before.reg" "$prefix_parent/user-after.reg" || fail "user: the install wrote under HKLM\\Software\\Classes"
  fi
  for key in "Software\\Classes\\Trevanqo.GPS_Reading\\CLSID" "Software\\Classes\\CLSID\\$clsid\\InprocServer32" \
             "Software\\Classes\\TypeLib\\$libid\\9.0\\0" "Software\\Classes\\TypeLib\\$libid\\9.0\\409"; do
    has_key "$own\\$key" || fail "$scope: no $own\\$key"
    ! has_key "$other\\$key" || fail "$scope: $other\\$key was written"
  done
  folder=$(wine cmd /c echo "%$folder_var%" | tr -d '\r')\\Trevanqo
  folder_unix=$(winepath -u "$folder" | tr -d '\r')
  for file in trevanqo.dll README-Windows.txt example.vbs example.js; do
    [ -f "$folder_unix/$file" ] || fail "$scope: $folder\\$file is not installed"
  done
  # Windows looks classes up in HKCU\Software\Classes before HKLM's; Wine
  # 8's HKEY_CLASSES_ROOT is HKLM's alone, so there a per-user install's
  # objects cannot be created, and only its keys and files are checked.
  if has_key "HKCR\\Trevanqo.GPS_Reading\\CLSID"; then
    out=$(wine cscript //nologo "$folder\\example.vbs" 2>&1 | tr -d '\r') || true
    echo "$scope: $out" | head -3
    grep -q '^great circle ' <<<"$out" || fail "$scope: example.vbs could not create the objects"
    grep -q '^80040201 GPS_Reading Object' <<<"$out" || fail "$scope: example.vbs did not get the metric error"
    out=$(wine cscript //nologo "$(winepath -w "$here/reading.vbs" | tr -d '\r')" \
      "$(winepath -w "$here/nav_cases.txt" | tr -d '\r')" "$(winepath -w "$here/text_forms.txt" | tr -d '\r')" 2>&1 |
      tr -d '\r') || true
    grep '^FAILED' <<<"$out" || true
    grep -q '^vbscript: ok [0-9]* checks$' <<<"$out" || fail "$scope: reading.vbs printed no 'vbscript: ok' line"
  else
    [ "$scope" = user ] || fail "$scope: HKCR does not show the installed classes"
    echo "$scope: this Wine's HKEY_CLASSES_ROOT does not show HKCU\\Software\\Classes: the objects were not created"
  fi

  wine msiexec /x "$msi_w" /qn || fail "$scope: msiexec /x exits $?"
  for root in HKLM HKCU; do
    for key in "Software\\Classes\\Trevanqo.GPS_Reading" "Software\\Classes\\Trevanqo.GPS" \
               "Software\\Classes\\CLSID\\$clsid" "Software\\Classes\\TypeLib\\$libid"; do
      ! has_key "$root\\$key" || fail "$scope: $root\\$key is still there after msiexec /x"
    done
  done
  [ ! -e "$folder_unix" ] || [ -z "$(ls -A "$folder_unix")" ] || fail "$scope: $folder keeps $(ls "$folder_unix")"
  end_wine
  trap - EXIT
done
[ "$failures" -eq 0 ] && echo "msi: ok"
