#!/usr/bin/env bash
# The type library in trevanqo.dll, loaded by the runtime (LoadTypeLibEx on
# the DLL) and printed in the text form of `trevanqo typeinfo`, equals the
# Linux `trevanqo typeinfo` byte for byte: the entries in their order, the
# members in slot order with their identifiers, parameters, optional
# defaults and attributes, and the library's version, locale and GUIDs.
set -euo pipefail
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
