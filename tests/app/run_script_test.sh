#!/usr/bin/env bash
# scripts/run as a caller uses it from a folder of their own, in a copy of the repository's
# layout whose setup and build steps are stubs (the real glassmap of this build stands in
# for the release build): relative arguments are taken from the caller's folder, the path
# printed is where the file is, and standard output carries only glassmap's output, even
# when the build prints on its own.
set -euo pipefail
script=$1 glassmap=$(realpath "$2") work=$3

rm -rf "$work"
mkdir -p "$work/repo/scripts" "$work/repo/build/release/apps/glassmap" "$work/bin" \
  "$work/caller/maps"
cp "$script" "$work/repo/scripts/run"
printf '#!/usr/bin/env bash\necho "install-deps: stub"\n' >"$work/repo/scripts/install-deps"
ln -s "$glassmap" "$work/repo/build/release/apps/glassmap/glassmap"
# cmake: records where it ran and prints as a build does.
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
pwd >>"$work/cmake-ran-in"
echo "[1/1] Linking CXX executable apps/glassmap/glassmap"
STUB
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"

fail() { echo "run script: $*"; exit 1; }

cd "$work/caller"
../repo/scripts/run --out maps/mine.png --size 32x24 >"$work/out" 2>"$work/err" ||
  fail "status $?: $(cat "$work/err")"
[ "$(cat "$work/out")" = "maps/mine.png" ] || fail "printed '$(cat "$work/out")', not maps/mine.png"
head -c 4 maps/mine.png | grep -q PNG || fail "maps/mine.png is not where the caller stands"
[ ! -e "$work/repo/maps" ] || fail "the file went to the repository"
grep -qx "$work/repo" "$work/cmake-ran-in" || fail "the build did not run in the repository"
grep -q "Linking" "$work/err" || fail "the build's report did not go to standard error"

# The image itself down standard output, with nothing of the build before it.
../repo/scripts/run --out - --size 16x16 >"$work/piped.png" 2>"$work/err" ||
  fail "--out -: status $?: $(cat "$work/err")"
[ "$(head -c 8 "$work/piped.png" | od -An -c | tr -d ' \n')" = '211PNG\r\n032\n' ] ||
  fail "--out -: standard output does not start with the PNG signature"
[ -z "$(ls -A "$work/caller" | grep -v '^maps$')" ] || fail "--out - left a file behind"
echo "run script: relative paths from the caller's folder, standard output glassmap's own"
