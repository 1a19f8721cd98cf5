#!/usr/bin/env bash
# Installs the project from its build tree into a private prefix, checks the installed tree
# (the files a host needs, the libraries named for the project's version, no build-tree
# paths), then builds and runs the minimal example host against that prefix twice: with
# CMake's find_package, and with the README's pkg-config recipe, taken from the README and
# run as written there, only the install prefix replaced by the private one; and the defect
# example host with find_package. The README's
# host example must be examples/minimal-host/main.cpp as it stands. The flags of the
# project's own build (sanitizers, for instance) are passed on, so that the example links
# with the libraries as they were built.
set -euo pipefail
build=$1 example=$2 work=$3 cxx=$4 cxxflags=${5:-} ldflags=${6:-} readme=$7 version=$8
defect_example=$9
# The soname's version: major and minor before 1.0, when a minor version may break the ABI,
# the major alone from then on.
major=${version%%.*}
soversion=$major
if [ "$major" = 0 ]; then
  minor=${version#*.}
  soversion=$major.${minor%%.*}
fi

fail() { echo "installed package: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The installed tree has what a host needs, and no build-tree paths.
for f in include/GlassDefectMap/GlassDefectMap.h include/GlassDefectMap/platform/afxwin.h \
         include/GlassDefectMap/platform/d2d1.h include/GlassDefectMap/platform/platform/testing.h \
         lib/cmake/GlassDefectMap/GlassDefectMapConfig.cmake lib/pkgconfig/glassdefectmap.pc \
         lib/libGlassDefectMap.so lib/libGlassMfc.so lib/libGlassPlatform.so \
         share/doc/GlassDefectMap/LICENSE; do
  [ -e "$prefix/$f" ] || fail "missing from the installed tree: $f"
done
if grep -rl "$build" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  fail "the installed package refers to the build tree"
fi
# Each library is the file of the full version, named by its soname, which the
# unversioned development name points to.
for lib in GlassDefectMap GlassMfc GlassPlatform; do
  [ -f "$prefix/lib/lib$lib.so.$version" ] || fail "no lib$lib.so.$version"
  [ "$(readlink "$prefix/lib/lib$lib.so.$soversion")" = "lib$lib.so.$version" ] ||
    fail "lib$lib.so.$soversion does not name lib$lib.so.$version"
  [ "$(readlink "$prefix/lib/lib$lib.so")" = "lib$lib.so.$soversion" ] ||
    fail "lib$lib.so does not name lib$lib.so.$soversion"
  readelf -d "$prefix/lib/lib$lib.so.$version" | grep -q "SONAME.*\[lib$lib.so.$soversion\]" ||
    fail "lib$lib.so.$version has not the soname lib$lib.so.$soversion"
done
# The one version, everywhere the package states it.
grep -q "^Version: $version\$" "$prefix/lib/pkgconfig/glassdefectmap.pc" ||
  fail "the pkg-config file does not give version $version"
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/lib/cmake/GlassDefectMap/GlassDefectMapConfigVersion.cmake" ||
  fail "the CMake package does not give version $version"

# find_package
cmake -S "$example" -B "$work/find-package" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/find-package.log"
cmake --build "$work/find-package" >>"$work/find-package.log"
"$work/find-package/minimal-host"
"$work/find-package/host-test"

cmake -S "$defect_example" -B "$work/defect-host" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/defect-host.log"
cmake --build "$work/defect-host" >>"$work/defect-host.log"
"$work/defect-host/defect-host" >"$work/defect-host.out" ||
  fail "the defect host failed: $(cat "$work/defect-host.out")"
grep -q 'id 4242, Scratch at (1000.0, 400.0)' "$work/defect-host.out" ||
  fail "the defect host said: $(cat "$work/defect-host.out")"

# The README: its host example is the example's main.cpp, and its pkg-config recipe
# builds and runs it as written, in a folder of its own with that main.cpp.
readme_block() { # the fenced block after the line that holds $1
  awk -v marker="$1" 'index($0, marker) { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
recipe=$work/readme-recipe
mkdir -p "$recipe"
readme_block '<!-- host example:' >"$recipe/main.cpp"
diff -u "$example/main.cpp" "$recipe/main.cpp" >&2 ||
  fail "the README's host example is not examples/minimal-host/main.cpp"
readme_block '<!-- pkg-config recipe:' >"$recipe/recipe.sh"
grep -q /opt/glassdefectmap "$recipe/recipe.sh" || fail "no pkg-config recipe in the README"
sed -i "s|/opt/glassdefectmap|$prefix|g" "$recipe/recipe.sh"
(
  cd "$recipe"
  unset PKG_CONFIG_PATH LD_LIBRARY_PATH
  # The recipe's compiler, with this build's flags.
  # shellcheck disable=SC2086 # the flags are lists of words
  c++() { "$cxx" $cxxflags "$@" $ldflags; }
  # shellcheck disable=SC1091
  source ./recipe.sh
) >"$recipe/out" || fail "the README's pkg-config recipe failed: $(cat "$recipe/out")"
grep -q 'glass (751.6, 323.4)' "$recipe/out" || fail "the recipe's host said: $(cat "$recipe/out")"
echo "installed package: the example host ran built by find_package and by the README's recipe, the defect host by find_package"
