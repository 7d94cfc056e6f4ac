#!/usr/bin/env bash
# Checks the Windows gauge modules as files, the way the simulator's loader
# and a panel builder see them, and lists what each one exports and imports.
#
#   bash scripts/check-modules.sh [MODULE_DIR]    (default build/mingw/modules)
#
# Each .gau must be a 32-bit PE DLL that
#   - exports exactly Linkage and ImportTable, under its own file name;
#   - imports only the services its gauge's own code calls: nothing for
#     guidepanel, levelset and radalt; for the dimmer its window, registry,
#     multimedia-file and DirectSound services and the C library's
#     allocation (all of them, and nothing else);
#   - has as its entry point the gauge's own library entry routine, which
#     returns 1 and does nothing else (mov eax, 1; ret 12), and no thread
#     storage, whose callbacks would run code at load, nor unwind tables or
#     the C runtime's start-up tables;
#   - keeps its base relocations, as the host may load it at any address;
#   - asks for no newer Windows than 4.0 (OS and subsystem versions);
#   - carries a version resource: 1.0.0.0, strings "1.0.0", and the file
#     description "Flight Simulator 98 Gauge" for dimmer, levelset and radalt;
#   - carries its face as bitmap resource 4096.
# For each module it also gives the bytes of code and of the other data
# (every section but the code and the resources).
set -euo pipefail
dir=${1:-build/mingw/modules}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
windres=${WINDRES:-i686-w64-mingw32-windres}

# What each module may import, as dll:routine; a module not named here may
# import nothing.
declare -A allowed_imports=(
  [dimmer]="user32.dll:FindWindowA advapi32.dll:RegOpenKeyExA advapi32.dll:RegQueryValueExA
            advapi32.dll:RegCloseKey winmm.dll:mmioOpenA winmm.dll:mmioDescend winmm.dll:mmioRead
            winmm.dll:mmioAscend winmm.dll:mmioClose dsound.dll:DirectSoundCreate
            msvcrt.dll:malloc msvcrt.dll:calloc msvcrt.dll:realloc msvcrt.dll:free"
)
failures=0
fail() {
  echo "  FAIL: $*"
  failures=$((failures + 1))
}

shopt -s nullglob
modules=("$dir"/*.gau)
if ((${#modules[@]} == 0)); then
  echo "check-modules: no .gau files in $dir" >&2
  exit 2
fi

for file in "${modules[@]}"; do
  name=$(basename "$file" .gau)
  headers=$("$objdump" -p "$file")
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ')
  imports=${imports% }
  echo "$name.gau: $(stat -c %s "$file") bytes; exports: ${exports% }; imports: ${imports:-none}"
  # Code, and every other section but the resources (records, variables,
  # constants, the export and import tables, the relocations).
  code_bytes=0
  data_bytes=0
  while read -r section size; do
    case $section in
      .text) code_bytes=$((code_bytes + 16#$size)) ;;
      .rsrc) ;;
      *) data_bytes=$((data_bytes + 16#$size)) ;;
    esac
  done < <("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }')
  echo "  code: $code_bytes bytes; other data: $data_bytes bytes"

  grep -q 'file format pei-i386' <<<"$headers" || fail "$name is not a 32-bit PE file"
  grep -Eq '^Characteristics.*' <<<"$headers" && ! grep -q 'DLL' <<<"$(sed -n '/^Characteristics/,/^$/p' <<<"$headers")" &&
    fail "$name is not a DLL"
  [[ "$exports" == "ImportTable Linkage " ]] || fail "$name exports '${exports% }', not exactly ImportTable and Linkage"
  grep -Eq "^Name[[:space:]]+[0-9a-f]+ $name\.gau$" <<<"$headers" ||
    fail "$name's export table does not carry the name $name.gau"

  # Every routine imported, as dll:routine (one imported by number shows
  # as dll:<none> or its number, and is refused like any stranger).
  routines=$(awk '/^\tDLL Name: / { dll = tolower($3); next }
                  /^$/ { dll = "" }
                  dll != "" && /^\t[0-9a-f]+\t/ { print dll ":" $NF }' <<<"$headers")
  allowed=" $(tr -s ' \n' ' ' <<<"${allowed_imports[$name]:-}") "
  for routine in $routines; do
    [[ $allowed == *" $routine "* ]] || fail "$name imports $routine, which its gauge does not call"
  done
  for routine in $allowed; do
    grep -qx "$routine" <<<"$routines" || fail "$name does not import $routine"
  done

  # The entry point: the library entry routine, in the module's code, and
  # nothing in it but "return 1".
  base=$((16#$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")))
  entry=$((base + 16#$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")))
  read -r text_size text_start < <("$objdump" -h "$file" | awk '$2 == ".text" { print $3, $4 }')
  if ((entry < 16#$text_start || entry + 8 > 16#$text_start + 16#$text_size)); then
    fail "$name's entry point $(printf '0x%x' "$entry") lies outside its code"
  else
    code=$("$objdump" -d --start-address="$entry" --stop-address=$((entry + 8)) "$file" |
      sed -n 's/^ *[0-9a-f]*:\t[0-9a-f ]*\t//p' | tr -s ' ' | tr '\n' ';')
    [[ $code == 'mov $0x1,%eax;ret $0xc;' ]] ||
      fail "$name's entry point does more than return 1: ${code:-nothing readable}"
  fi
  sections=$("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { print $2 }' | tr '\n' ' ')
  for section in .eh_fram .CRT .tls; do
    [[ " $sections" != *" $section "* ]] ||
      fail "$name has a $section section: unwind tables or C runtime start-up data"
  done
  directory_size() { awk -v entry="$1" '$1 == "Entry" && $2 == entry { print $4 }' <<<"$headers"; }
  [[ $(directory_size 9) == 00000000 ]] || fail "$name has thread storage, whose callbacks run at load"
  [[ $(directory_size 5) != 00000000 ]] || fail "$name has no base relocations: it could load only at its own address"
  ! grep -q 'relocations stripped' <<<"$headers" || fail "$name says its relocations are stripped"

  for field in MajorOSystemVersion MajorSubsystemVersion; do
    [[ $(awk -v f="$field" '$1 == f { print $2 }' <<<"$headers") == 4 ]] || fail "$name: $field is not 4"
  done
  for field in MinorOSystemVersion MinorSubsystemVersion; do
    [[ $(awk -v f="$field" '$1 == f { print $2 }' <<<"$headers") == 0 ]] || fail "$name: $field is not 0"
  done

  resources=$("$windres" -i "$file" -O rc 2>/dev/null || true)
  grep -q 'FILEVERSION 1, 0, 0, 0' <<<"$resources" || fail "$name: file version is not 1.0.0.0"
  grep -q 'PRODUCTVERSION 1, 0, 0, 0' <<<"$resources" || fail "$name: product version is not 1.0.0.0"
  grep -q 'VALUE "FileVersion", "1.0.0"' <<<"$resources" || fail "$name: FileVersion string is not 1.0.0"
  grep -q 'VALUE "ProductVersion", "1.0.0"' <<<"$resources" || fail "$name: ProductVersion string is not 1.0.0"
  if [[ $name != guidepanel ]]; then
    grep -q 'VALUE "FileDescription", "Flight Simulator 98 Gauge"' <<<"$resources" ||
      fail "$name: file description is not \"Flight Simulator 98 Gauge\""
  fi
  bitmaps=$(awk '$2 == "2" && $3 == "/*" && $4 == "RT_BITMAP" { print $1 }' <<<"$resources" |
    sort -n | tr '\n' ' ')
  echo "  bitmaps: ${bitmaps:-none}"
  [[ " $bitmaps" == *" 4096 "* ]] || fail "$name carries no face bitmap 4096"
done

if ((failures > 0)); then
  echo "check-modules: $failures problem(s)" >&2
  exit 1
fi
echo "check-modules: ${#modules[@]} modules as the simulator expects them"
