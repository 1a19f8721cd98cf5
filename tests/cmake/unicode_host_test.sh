#!/usr/bin/env bash
# unicode_host_test.sh CXX SOURCE_DIR
# The library is built for the multi-byte character set: a host that defines UNICODE or
# _UNICODE must fail to compile the public header, with the library's own message, and a
# multi-byte host must compile it.
set -uo pipefail
cxx=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <GlassDefectMap.h>\nclass CHostMap : public CGlassDefectMap {};\n' >"$work/host.cpp"
flags=(-std=c++17 -fsyntax-only -I"$source_dir/include" -I"$source_dir/platform/sdk/include"
  -I"$source_dir/platform/mfc/include")
status=0
for define in UNICODE _UNICODE "UNICODE -D_UNICODE"; do
  # shellcheck disable=SC2086
  if "$cxx" "${flags[@]}" -D$define "$work/host.cpp" >"$work/out.txt" 2>&1; then
    echo "FAILED: a host with -D$define compiles the header"
    status=1
  elif ! grep -q 'built for the multi-byte character set' "$work/out.txt"; then
    echo "FAILED: a host with -D$define fails without the library's message:"
    head -10 "$work/out.txt"
    status=1
  elif [ "$(grep -c ': error:' "$work/out.txt")" != 1 ]; then
    echo "FAILED: a host with -D$define gets more than the library's one error:"
    head -10 "$work/out.txt"
    status=1
  else
    echo "-D$define: $(grep -m1 ': error:' "$work/out.txt" | sed 's/^[^:]*:[0-9]*:[0-9]*: //')"
  fi
done
if ! "$cxx" "${flags[@]}" -D_MBCS "$work/host.cpp" >"$work/out.txt" 2>&1; then
  echo "FAILED: a multi-byte host does not compile the header:"
  head -10 "$work/out.txt"
  status=1
fi
exit $status
