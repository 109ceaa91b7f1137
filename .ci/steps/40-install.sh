#!/usr/bin/env bash
# Installs Tolvane from build/ into a staging folder and uses it as a host
# would, then cuts and checks the Debian packages. About 1 minute on 2 cores.
#
#  - the installed tree: SONAMEs, version links, no run path, CFuncSet alone
#    exported, only public headers (each compiles alone, none names Qt, ODBC,
#    iconv or libsodium), man pages, share/tolvane, --version, DESTDIR;
#  - examples/host built against the staging folder alone, once with its
#    CMake project (find_package(Tolvane)) and once with nothing but
#    `pkg-config --cflags --libs tolvane`, each run on a scratch SQLite
#    database, checking the command row it queued;
#  - the README's "Using Tolvane in your application" lines are the ones used;
#  - a configure without GoogleTest, Google Benchmark and Qt Test;
#  - the three .deb files: their contents, dependencies, and lintian with no error.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
build=$src/build
[ -f "$build/CMakeCache.txt" ] || { echo "40-install: no build in $build (make check first)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "40-install: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Tolvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# ---------------------------------------------------------------- the installed tree
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name "libTolvane.so.$major" -printf '%h\n' | head -n 1)
[ -n "$libdir" ] || fail "libTolvane.so.$major was not installed"
incdir=$prefix/include/tolvane

for lib in Tolvane afx; do
  so=$libdir/lib$lib.so
  [ "$(readlink "$so")" = "lib$lib.so.$major" ] || fail "$so does not lead to lib$lib.so.$major"
  [ "$(readlink "$so.$major")" = "lib$lib.so.$version" ] || fail "$so.$major does not lead to lib$lib.so.$version"
  readelf -d "$so.$version" | grep -q "Library soname: \[lib$lib.so.$major\]" || fail "lib$lib has no SONAME lib$lib.so.$major"
done
for file in "$libdir/libTolvane.so.$version" "$libdir/libafx.so.$version" "$prefix"/bin/*; do
  if readelf -d "$file" | grep -E 'RPATH|RUNPATH'; then fail "$file carries a run path"; fi
done
sh tests/phone/exported-symbols.sh "$libdir/libTolvane.so.$major" >/dev/null

# Only public headers: none from a private/ folder, none that needs the parts
# the layer hides, and each compiles on its own with the include folder alone.
headers=$(cd "$incdir" && find . -name '*.h' | sed 's|^\./||' | sort)
[ -n "$headers" ] || fail "no headers installed"
for h in $headers; do
  case $h in */private/*|private/*) fail "private header installed: $h" ;; esac
  if grep -nE '#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|qt|sql|sodium|iconv|resource\.h)' "$incdir/$h"; then
    fail "installed header $h includes what a host must not see"
  fi
  printf '#include <%s>\n' "$h" > "$work/header.cpp"
  c++ -std=c++17 -fsyntax-only -I "$incdir" "$work/header.cpp" 2>"$work/header.err" ||
    { cat "$work/header.err"; fail "$h does not compile alone"; }
done
[ -f "$incdir/FunSet.h" ] || fail "FunSet.h was not installed"

for path in "$prefix"/bin/*; do
  program=$(basename "$path")
  got=$(LD_LIBRARY_PATH=$libdir "$path" --version)
  [ "$got" = "$program (Tolvane) $version" ] || fail "$program --version says '$got', not the project's $version"
  gzip -t "$prefix/share/man/man1/$program.1.gz" || fail "no man page for $program"
  zcat "$prefix/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} 1 .*Tolvane $version" ||
    fail "the man page of $program does not carry version $version"
done
# The engines' table definitions are written into the build from
# db/phone-tables.sql.in; the sample hotel is db/sample.sql itself.
for f in "$build/db/sqlite.sql" "$build/db/postgresql.sql" "$build/db/mariadb.sql" db/sample.sql; do
  cmp -s "$f" "$prefix/share/tolvane/$(basename "$f")" || fail "share/tolvane/$(basename "$f") is not $f"
done

# DESTDIR puts the same tree under a staging root, and nothing elsewhere.
DESTDIR=$work/destdir cmake --install "$build" --prefix /opt/tolvane >/dev/null
[ -f "$work/destdir/opt/tolvane/include/tolvane/FunSet.h" ] || fail "DESTDIR was not honoured"
[ -z "$(find "$work/destdir" -mindepth 1 -maxdepth 1 ! -name opt)" ] || fail "DESTDIR install wrote outside its prefix"

# ---------------------------------------------------------------- the example host
odbc_driver=$(find /usr/lib /usr/lib64 -name libsqlite3odbc.so -print -quit 2>/dev/null || true)
[ -n "$odbc_driver" ] || fail "the SQLite ODBC driver (libsqliteodbc) is missing"
export LD_LIBRARY_PATH=$libdir QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Runs a built example host on a fresh sample database and checks that the
# one row it queued is the one it built.
run_host() {
  local host=$1 name=$2 db=$work/$2.db
  local conn="Driver=$odbc_driver;Database=$db"
  "$prefix/bin/phonedb" init --connect "$conn" --sample >/dev/null
  local out
  out=$("$host" --connect "$conn" --maincode 8101 --note "晚退房 late checkout" --operator ci --unattended) ||
    fail "$name: the example host failed: $out"
  [ "$out" = $'AddRecToPhCtl: TRUE\nIDCANCEL' ] || fail "$name: the example host said: $out"
  local rows
  rows=$("$prefix/bin/phonedb" rows --connect "$conn")
  [ "$rows" = $'1\t8101\t7\t1\t0\t\t晚退房 late checkout\tci\t\t' ] || fail "$name: phoneCtrl holds: $rows"
  echo "40-install: $name: queued 8101, command 7, '晚退房 late checkout'"
}

# With its own CMake project, finding the package in the staging folder alone.
cmake -S examples/host -B "$work/deskhost-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$work/deskhost-cmake" >/dev/null
if grep -o -- "-I[^ ]*\|-isystem [^ ]*" "$work/deskhost-cmake/compile_commands.json" | grep -qE "$src/(afx|phone|build)|$build"; then
  fail "the example host was compiled with the source or build tree on its include path"
fi
run_host "$work/deskhost-cmake/deskhost" cmake

# With pkg-config alone, exactly as the README writes it.
readme_section=$(awk '/^## Using Tolvane in your application/{on=1; next} /^## /{on=0} on' README.md)
[ -n "$readme_section" ] || fail "README.md has no section 'Using Tolvane in your application'"
pc_line=$(printf '%s\n' "$readme_section" | grep -m1 'pkg-config --cflags --libs tolvane' || true)
[ -n "$pc_line" ] || fail "the README's section gives no pkg-config line"
for line in 'find_package(Tolvane 1 REQUIRED)' 'target_link_libraries(deskhost PRIVATE Tolvane::Tolvane)'; do
  printf '%s\n' "$readme_section" | grep -qF "$line" || fail "the README's section lacks: $line"
  grep -qF "$line" examples/host/CMakeLists.txt || fail "examples/host/CMakeLists.txt lacks the README's: $line"
done
mkdir "$work/deskhost-pc"
cp examples/host/deskhost.cpp "$work/deskhost-pc/"
(cd "$work/deskhost-pc" && PKG_CONFIG_PATH=$libdir/pkgconfig eval "$pc_line")
run_host "$work/deskhost-pc/deskhost" pkg-config

# ---------------------------------------------------------------- building without the test libraries
cmake --no-warn-unused-cli -S . -B "$work/lean" -DBUILD_TESTING=OFF -DTOLVANE_BUILD_BENCH=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >/dev/null ||
  fail "the libraries and programs do not configure without GoogleTest, Google Benchmark and Qt Test"

# ---------------------------------------------------------------- Debian packages
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack could not cut the packages"; }
debs=$build/packages
deb() { ls "$debs"/"$1"_"$version"-1_*.deb; }
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|'; }
has() { contents "$1" | grep -qx -- "$2" || fail "$1 lacks $2"; }
hasnt() { if contents "$1" | grep -qE -- "$2"; then fail "$1 holds $2"; fi; }

multiarch=$(sed -n 's/^CMAKE_LIBRARY_ARCHITECTURE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$multiarch" ] || multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=/usr/lib/$multiarch
has libtolvane1 "$lib/libTolvane.so.$version"
has libtolvane1 "$lib/libafx.so.$version"
has libtolvane1 "$lib/libTolvane.so.$major"
has libtolvane1 /usr/share/doc/libtolvane1/copyright
hasnt libtolvane1 '\.h$|/usr/lib/(.*/)?lib[A-Za-z]+\.so$|/usr/bin/'
has libtolvane-dev /usr/include/tolvane/FunSet.h
has libtolvane-dev /usr/include/tolvane/afx/afxwin.h
has libtolvane-dev "$lib/libTolvane.so"
has libtolvane-dev "$lib/libafx.so"
has libtolvane-dev "$lib/cmake/Tolvane/TolvaneConfig.cmake"
has libtolvane-dev "$lib/pkgconfig/tolvane.pc"
hasnt libtolvane-dev '/private/|\.so\.[0-9]|/usr/bin/'
for path in "$prefix"/bin/*; do
  program=$(basename "$path")
  has tolvane-tools "/usr/bin/$program"
  has tolvane-tools "/usr/share/man/man1/$program.1.gz"
done
has tolvane-tools /usr/share/tolvane/sqlite.sql
has tolvane-tools /etc/tolvane/phonectl.conf
has tolvane-tools /lib/systemd/system/phonectl.service
has tolvane-tools /usr/share/applications/tolvane-frontdesk.desktop
has tolvane-tools /usr/share/icons/hicolor/scalable/apps/tolvane.svg
tools_control=$work/tools-control
dpkg-deb --control "$(deb tolvane-tools)" "$tools_control"
grep -qx /etc/tolvane/phonectl.conf "$tools_control/conffiles" || fail "tolvane-tools does not mark /etc/tolvane/phonectl.conf a conffile"
for script in postinst postrm; do
  [ -x "$tools_control/$script" ] || fail "tolvane-tools has no $script"
done
# A plain install writes nothing outside its prefix: the package's own files
# under /etc and /lib are not in the staging tree.
[ ! -e "$prefix/etc" ] && [ ! -e "$prefix/lib/systemd" ] || fail "a plain install wrote the package's /etc or /lib files"
hasnt tolvane-tools '\.h$|\.so'

depends() { dpkg-deb -f "$(deb "$1")" Depends; }
depends libtolvane1 | grep -q 'libqt6widgets6' || fail "libtolvane1's dependencies were not computed: $(depends libtolvane1)"
depends libtolvane1 | grep -q 'libodbc2' || fail "libtolvane1 does not depend on the ODBC driver manager"
for p in libtolvane-dev tolvane-tools; do
  depends $p | grep -qF "libtolvane1 (= $version-1)" || fail "$p does not depend on libtolvane1 $version-1"
done

# Lintian: no error. The warnings left are written down in the README.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "$debs"/*.deb 2>&1) || status=$?
printf '%s\n' "$report" | grep -v 'running with root privileges' || true
[ "$status" = 0 ] || fail "lintian found errors in the packages"
echo "40-install: packages $(cd "$debs" && ls *.deb | tr '\n' ' ')pass lintian without errors"
