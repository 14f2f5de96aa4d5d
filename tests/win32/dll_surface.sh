#!/usr/bin/env bash
# What trevanqo.dll shows the system: exactly the four server entry points
# as exports; imports from the system's own DLLs only (a static C++ runtime,
# no libstdc++-6.dll or libgcc_s_seh-1.dll); a version resource with the
# project version and OLESelfRegister; the type library as resource 1.
#   dll_surface.sh WIN64_BUILD_DIR WORK_DIR PROJECT_VERSION
set -euo pipefail
dll=$1/component/trevanqo.dll
version=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

headers=$(x86_64-w64-mingw32-objdump -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
[ "$exports" = "$expected" ] || fail "exports are: $(echo $exports)"

system_dlls=" advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll gdi32.dll comctl32.dll "
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no imports found"
for name in $imports; do
  [[ $system_dlls == *" $name "* ]] || fail "imports from $name, not a system DLL"
done

resources=$(x86_64-w64-mingw32-windres -i "$dll" -O rc)
grep -q '"OLESelfRegister"' <<<"$resources" || fail "no OLESelfRegister in the version resource"
grep -q '^1 "TYPELIB"' <<<"$resources" || fail "no type library as TYPELIB resource 1"
grep -q "\"FileVersion\", \"$version\"" <<<"$resources" || fail "the version resource does not carry $version"

echo "exports: $(echo $exports); imports: $(echo $imports)"
[ "$failures" -eq 0 ] && echo "dll surface: ok"
