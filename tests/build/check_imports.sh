#!/usr/bin/env bash
# Fails when a Windows executable imports a DLL that Windows itself does not ship.
# With --known-dlls, only DLLs that the system always loads from System32 (its KnownDLLs)
# may be imported: for a program started from a Downloads folder, where a planted DLL of a
# system name would otherwise be found first. Anything else it must load late, from System32.
set -euo pipefail
allowed='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|imm32|msimg32|winhttp|bcrypt|d2d1|dwrite|windowscodecs|dwmapi|msvcrt|uxtheme|version|api-ms-win-[a-z0-9-]+)\.dll$'
if [ "${1:-}" = --known-dlls ]; then
  allowed='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comdlg32|imm32|msvcrt)\.dll$'
  shift
fi
exe=$1
bad=0
while read -r dll; do
  if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
    echo "not an allowed system DLL: $dll"
    bad=1
  fi
done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
exit $bad
