#!/usr/bin/env bash
# trevanqo.dll as a COM server under Wine: regsvr32 writes the ProgIDs, the
# class identifiers with their in-process server (ThreadingModel
# Apartment) and the type library's registration; VBScript and JScript
# create GPS_Reading by ProgID, and their navigation numbers and XML equal
# the Linux build's (nav_reference); regsvr32 /u removes every key.
#   com_server.sh WIN64_BUILD_DIR WORK_DIR
set -euo pipefail
win64=$1
here=$(cd "$(dirname "$0")" && pwd)
linux=${TREVANQO_LINUX_BUILD_DIR:?the Linux build folder}
source "$here/wine_prefix.sh" "$2"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

dll=$prefix_parent/trevanqo.dll
cp "$win64/component/trevanqo.dll" "$dll"
dll_w=$(winepath -w "$dll" | tr -d '\r')
cases_w=$(winepath -w "$here/nav_cases.txt" | tr -d '\r')
forms_w=$(winepath -w "$here/text_forms.txt" | tr -d '\r')
script_args=("$cases_w" "$forms_w")

# The identifiers, as the Linux build's type information has them.
typeinfo=$("$linux/tools/trevanqo" typeinfo)
guid_of() { grep -E "^$1 $2 " <<<"$typeinfo" | grep -o '{[^}]*}'; }
libid=$(grep -E '^library ' <<<"$typeinfo" | grep -o '{[^}]*}')
# The dual interfaces, which the type library's registration enters for
# marshalling.
duals=$(grep -E '^interface .* dual' <<<"$typeinfo" | grep -o '{[^}]*}')
declare -A clsid=([Trevanqo.GPS]=$(guid_of coclass GPS) [Trevanqo.GPS_Reading]=$(guid_of coclass GPS_Reading))

# reg_value KEY [NAME]: the value's data (the default value without NAME).
reg_value() {
  local out
  if [ $# -eq 2 ]; then out=$(wine reg query "$1" /v "$2" 2>/dev/null); else out=$(wine reg query "$1" /ve 2>/dev/null); fi
  tr -d '\r' <<<"$out" | sed -n 's/^ *[^ ].*REG_SZ *//p' | head -1
}
expect_value() {  # KEY NAME|"" EXPECTED
  local got
  if [ -n "$2" ]; then got=$(reg_value "$1" "$2"); else got=$(reg_value "$1"); fi
  [ "$got" = "$3" ] || fail "$1 ${2:-(default)} is '$got', not '$3'"
}
registered_keys() {
  for progid in "${!clsid[@]}"; do echo "HKCR\\$progid"; echo "HKCR\\CLSID\\${clsid[$progid]}"; done
  echo "HKCR\\TypeLib\\$libid"
  for iid in $duals; do echo "HKCR\\Interface\\$iid"; done
}

wine regsvr32 /s "$dll_w" || fail "regsvr32 exits $?"
for progid in "${!clsid[@]}"; do
  id=${clsid[$progid]}
  [ -n "$id" ] || fail "no class identifier for $progid in the type information"
  expect_value "HKCR\\$progid\\CLSID" "" "$id"
  expect_value "HKCR\\CLSID\\$id\\ProgID" "" "$progid"
  expect_value "HKCR\\CLSID\\$id\\InprocServer32" "" "$dll_w"
  expect_value "HKCR\\CLSID\\$id\\InprocServer32" ThreadingModel Apartment
  expect_value "HKCR\\CLSID\\$id\\TypeLib" "" "$libid"
done
wine reg query "HKCR\\TypeLib\\$libid\\9.0" >/dev/null 2>&1 || fail "no type library registration 9.0"
# Under the library's locale and under the neutral one that a proxy asks for.
syskind=win${TREVANQO_WINE_BITS:-64}
expect_value "HKCR\\TypeLib\\$libid\\9.0\\409\\$syskind" "" "$dll_w"
expect_value "HKCR\\TypeLib\\$libid\\9.0\\0\\$syskind" "" "$dll_w"
[ -n "$duals" ] || fail "no dual interfaces in the type information"
for iid in $duals; do
  expect_value "HKCR\\Interface\\$iid\\TypeLib" "" "$libid"
done

reference=$("$linux/tests/win32/nav_reference" "$here/nav_cases.txt" "$here/text_forms.txt")

# run_script ENGINE FILE: runs the script into $out (its cases, forms and
# XML lines; the rest is shown); its result line must be there.
run_script() {
  out=$(wine cscript //nologo "$(winepath -w "$here/$2" | tr -d '\r')" "${script_args[@]}" 2>&1 | tr -d '\r') || true
  grep -v -e '^case ' -e '^xml ' -e '^form ' <<<"$out" || true
  grep -q "^$1: ok [0-9]* checks$" <<<"$out" || fail "$2 printed no '$1: ok' line"
}

run_script vbscript reading.vbs
vbs=$out
diff <(grep '^case ' <<<"$reference") <(grep '^case ' <<<"$vbs") || fail "VBScript's navigation numbers differ from Linux's"
diff <(grep '^xml \|^form ' <<<"$reference") <(grep '^xml \|^form ' <<<"$vbs") || fail "VBScript's XML differs from Linux's"

# Under a German locale the runtime's forms are the reference on Windows;
# their differences from the Linux build's are exactly those the README
# lists (german_differences.txt).
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  LANG=de_DE.UTF-8 LC_ALL= "$linux/tests/win32/nav_reference" "$here/nav_cases.txt" "$here/text_forms.txt" |
    grep '^xml \|^form ' >"$prefix_parent/linux-de.txt"
  LANG=de_DE.UTF-8 LC_ALL= run_script vbscript reading.vbs
  grep '^xml \|^form ' <<<"$out" >"$prefix_parent/wine-de.txt"
  diff "$here/german_differences.txt" \
    <("$here/text_differences.py" "$prefix_parent/linux-de.txt" "$prefix_parent/wine-de.txt") ||
    fail "under de_DE.UTF-8 the differences from Linux are not the listed ones"
else
  echo "de_DE.UTF-8 is not installed: the German comparison did not run"
fi

# JScript cannot read by-reference outputs; the rest must agree.
run_script jscript reading.js
js=$out
diff <(grep '^case ' <<<"$reference" | sed 's/ rv=[^ ]* rmc=[^ ]*//') <(grep '^case ' <<<"$js") ||
  fail "JScript's navigation numbers differ from Linux's"
diff <(grep '^xml ' <<<"$reference") <(grep '^xml ' <<<"$js") || fail "JScript's XML differs from Linux's"

wine regsvr32 /u /s "$dll_w" || fail "regsvr32 /u exits $?"
while read -r key; do
  ! wine reg query "$key" >/dev/null 2>&1 || fail "$key is still there after regsvr32 /u"
done < <(registered_keys)

grep -c '^case ' <<<"$reference" | sed 's/^/navigation cases compared: /'
[ "$failures" -eq 0 ] && echo "com server: ok"
