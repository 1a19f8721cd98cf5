#!/usr/bin/env bash
# Builds a small outer project that includes the source tree with add_subdirectory (see
# outer-project/CMakeLists.txt) and runs the example host and its test built there. The
# compiler and flags of the project's own build are passed on.
set -euo pipefail
source_dir=$1 example=$2 work=$3 cxx=$4 cxxflags=${5:-} ldflags=${6:-}

rm -rf "$work"
cmake -S "$(dirname "$0")/outer-project" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DGDM_SOURCE_DIR="$source_dir" -DGDM_EXAMPLE_DIR="$example" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >"$work.log" 2>&1 ||
  { tail -20 "$work.log"; echo "subproject: the outer project does not configure"; exit 1; }
cmake --build "$work" -j "$(nproc)" >>"$work.log" 2>&1 ||
  { tail -20 "$work.log"; echo "subproject: the outer project does not build"; exit 1; }
"$work/minimal-host"
"$work/host-test"
echo "subproject: the example host built and ran inside an outer project"
