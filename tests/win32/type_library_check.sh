#!/usr/bin/env bash
# The type library in trevanqo.dll, loaded by the runtime (LoadTypeLibEx on
# the DLL) and printed in the text form of `trevanqo typeinfo`, equals the
# Linux `trevanqo typeinfo` byte for byte: the entries in their order, the
# members in slot order with their identifiers, parameters, optional
# defaults and attributes, and the library's version, locale and GUIDs.
# Then the writer's check of names that differ in case alone.
set -euo pipefail
# Each program's lines are shown before they are checked, also when it fails.
win64=$1
here=$(dirname "$0")
source "$here/wine_prefix.sh" "$2"
expected=$prefix_parent/typeinfo.linux.txt
actual=$prefix_parent/typeinfo.wine.txt
"$TREVANQO_LINUX_BUILD_DIR/tools/trevanqo" typeinfo >"$expected"
(cd "$win64/component" && wine "$win64/tests/win32/win32_print_type_library.exe" trevanqo.dll) >"$actual"
if ! cmp -s "$expected" "$actual"; then
  echo "the library read back from trevanqo.dll differs from trevanqo typeinfo:"
  diff "$expected" "$actual" || true
  exit 1
fi
echo "type library: $(wc -l <"$actual") lines, equal to trevanqo typeinfo"

# In the same prefix: the writer refuses names that differ in case alone
# and writes nothing; one name used twice in one spelling is no clash.
names=$( (cd "$prefix_parent" && wine "$win64/tests/win32/win32_type_names_check.exe") | tr -d '\r' || true)
echo "$names"
grep -qx "checked: refused names that differ in case alone would share one spelling in the library: Settings and settings" <<<"$names"
[ ! -e "$prefix_parent/refused.tlb" ]
grep -qx "same spelling: Apply(Settings) Settings()" <<<"$names"
grep -qx "type names: done" <<<"$names"

# The generated C++ declarations of the dual interfaces call the slots the
# library describes.
slots=$( (cd "$win64/component" && wine "$win64/tests/win32/win32_dual_slots_check.exe" trevanqo.dll) | tr -d '\r' || true)
echo "$slots"
grep -qx "dual slots: agree" <<<"$slots"
