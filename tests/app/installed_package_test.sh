#!/usr/bin/env bash
# Installs the project from its build tree into a private prefix, then builds and runs the
# minimal example host against that prefix twice: with CMake's find_package and with
# pkg-config. The flags of the project's own build (sanitizers, for instance) are passed on,
# so that the example links with the libraries as they were built.
set -euo pipefail
build=$1 example=$2 work=$3 cxx=$4 cxxflags=${5:-} ldflags=${6:-}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The installed tree has what a host needs, and no build-tree paths.
for f in include/GlassDefectMap/GlassDefectMap.h include/GlassDefectMap/platform/afxwin.h \
         include/GlassDefectMap/platform/d2d1.h include/GlassDefectMap/platform/platform/testing.h \
         lib/cmake/GlassDefectMap/GlassDefectMapConfig.cmake lib/pkgconfig/glassdefectmap.pc \
         lib/libGlassDefectMap.so lib/libGlassMfc.so lib/libGlassPlatform.so; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed tree: $f"; exit 1; }
done
if grep -rl "$build" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  echo "the installed package refers to the build tree"; exit 1
fi

# find_package
cmake -S "$example" -B "$work/find-package" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/find-package.log"
cmake --build "$work/find-package" >>"$work/find-package.log"
"$work/find-package/minimal-host"
"$work/find-package/host-test"

# pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir glassdefectmap)
# shellcheck disable=SC2086 # the flags are lists of words
"$cxx" -std=c++17 $cxxflags "$example/main.cpp" -o "$work/pkg-config-host" \
  $(pkg-config --cflags --libs glassdefectmap) -Wl,-rpath,"$libdir" $ldflags
"$work/pkg-config-host"
echo "installed package: both builds of the example host ran"
