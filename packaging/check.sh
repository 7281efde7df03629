#!/usr/bin/env bash
# Checks that QUESK installs like a Unix tool:
#   1. the manual page renders without a single warning, under groff and under man;
#   2. `cmake --install` into a scratch prefix gives bin/quesk and share/man/man1/quesk.1, and
#      man finds the page there;
#   3. `cpack` makes quesk_VERSION_ARCH.deb, whose listing holds the program and the manual page,
#      and lintian finds no error in it.
# Usage: packaging/check.sh [BUILD_DIR]   (default build-package, configured here for the package
# with Debian's hardening flags and without the tests)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir=${1:-build-package}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "packaging check FAILED: $*" >&2
    exit 1
}

# Runs a command whose standard error must stay empty; its standard output is dropped.
expect_quiet() {
    local errors
    errors=$("$@" 2>&1 >/dev/null) || fail "'$*' failed: $errors"
    [[ -z $errors ]] || fail "'$*' warned: $errors"
}

echo "== manual page"
expect_quiet groff -man -ww -z man/quesk.1
expect_quiet man --warnings -l man/quesk.1
# The way lintian renders it: UTF-8, 80 columns.
expect_quiet env LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z man/quesk.1
echo "renders without a warning"

echo "== build"
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    hardening=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
    CXXFLAGS="$("${hardening[@]}" dpkg-buildflags --get CPPFLAGS) $("${hardening[@]}" dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$("${hardening[@]}" dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUESK_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" --parallel "$(nproc)" >/dev/null

echo "== install into a scratch prefix"
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
expected_files=$'./bin/quesk\n./share/man/man1/quesk.1'
[[ $installed == "$expected_files" ]] ||
    fail "install gave"$'\n'"$installed"$'\n'"instead of"$'\n'"$expected_files"
[[ -x $prefix/bin/quesk ]] || fail "bin/quesk is not executable"
cmp -s man/quesk.1 "$prefix/share/man/man1/quesk.1" || fail "the installed manual page differs"
found_page=$(man --manpath="$prefix/share/man" -w quesk) || fail "man does not find quesk"
[[ $found_page == "$prefix/share/man/man1/quesk.1" ]] || fail "man finds $found_page"
"$prefix/bin/quesk" '()' '()' "$prefix/share/man/man1/quesk.1" >/dev/null ||
    fail "the installed quesk does not run"
echo "$installed"

echo "== Debian package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build_dir/CMakeCache.txt"
package=$build_dir/quesk_${version}_$(dpkg --print-architecture).deb
rm -f "$build_dir"/quesk_*.deb
(cd "$build_dir" && cpack >/dev/null)
[[ -f $package ]] || fail "cpack did not make $package"
[[ $(dpkg-deb --field "$package" Version) == "$version" ]] || fail "the package's version is not $version"
listing=$(dpkg -c "$package")
for file in ./usr/bin/quesk ./usr/share/man/man1/quesk.1.gz; do
    grep -q " $file\$" <<<"$listing" || fail "dpkg -c does not list $file:"$'\n'"$listing"
done
echo "$listing"
# Lintian warns when it runs as root, as CI does; that warning says nothing about the package.
lintian --fail-on error --info --pedantic "$package" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian reports an error in $package"
echo "$package: lintian reports no error"
