#!/usr/bin/env bash
# sdk_macros_test.sh CXX SDK_MACROS SOURCE_DIR
# The library's build on this platform reads SDK_MACROS (the real SDK's min and max macros,
# platform/sdk/sdk_macros.cmake) before every source. This compiles, as that build does:
#   - a source of src/ as it is: it must compile;
#   - the same source with one `(std::min)(` written `std::min(`: it must fail, as it fails
#     with Microsoft's compiler and windows.h;
#   - a host's use of the public header, with the macros and with NOMINMAX: both compile.
set -uo pipefail
cxx=$1 macros=$2 source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++17 -fsyntax-only -I"$source_dir/include" -I"$source_dir/src"
  -I"$source_dir/platform/sdk/include" -I"$source_dir/platform/mfc/include" -D_AFXEXT)
status=0

source=$(grep -rl '(std::min)(' "$source_dir/src" --include='*.cpp' | sort | head -1)
if [ -z "$source" ]; then
  echo "no source of src/ calls (std::min)" >&2
  exit 1
fi
mkdir -p "$work/src"
bare=$work/src/$(basename "$source")
sed '0,/(std::min)(/s//std::min(/' "$source" >"$bare"

if ! "$cxx" "${flags[@]}" -include "$macros" -I"$(dirname "$source")" "$source" 2>"$work/as-is.txt"; then
  echo "FAILED: $source does not compile under the SDK's macros:"
  head -20 "$work/as-is.txt"
  status=1
fi
if "$cxx" "${flags[@]}" -include "$macros" -I"$(dirname "$source")" "$bare" 2>"$work/bare.txt"; then
  echo "FAILED: a bare std::min( in $(basename "$source") compiles under the SDK's macros"
  status=1
else
  echo "a bare std::min( in $(basename "$source") fails, as with the SDK: $(grep -m1 'error' "$work/bare.txt")"
fi

printf '#include <afxwin.h>\n#include <GlassDefectMap.h>\n#include <algorithm>\nclass CHostMap : public CGlassDefectMap {};\nint Larger(int a, int b) { return (std::max)(a, b); }\n' >"$work/host.cpp"
for variant in "-include $macros" -DNOMINMAX; do
  # shellcheck disable=SC2086
  if ! "$cxx" -std=c++17 -fsyntax-only -I"$source_dir/include" -I"$source_dir/platform/sdk/include" \
    -I"$source_dir/platform/mfc/include" $variant "$work/host.cpp" 2>"$work/host.txt"; then
    echo "FAILED: a host of the public header does not compile with $variant:"
    head -20 "$work/host.txt"
    status=1
  fi
done
exit $status
