#!/usr/bin/env bash
# Builds the Windows quesk.exe with MinGW-w64 and runs the end-to-end cases against it under Wine,
# with the cases of the windows platform.
#
# Usage: bash tests/windows/run.sh
#
# The cases run four times: with Wine's default ANSI code page, 1252, once with one thread and
# once with eight (QUESK_THREADS), and with 1251 and 932, which Wine takes from a Russian and a
# Japanese Unix locale, with eight threads.
#
# Needs x86_64-w64-mingw32-g++-posix, cmake, wine and wine64, python3 and Debian's locales (to
# build the two locales when the machine lacks them). Wine runs headless, in a Wine
# prefix of its own that is set up once and thrown away afterwards, with one wineserver kept
# running for the whole suite. As root, the suite runs as the unprivileged user 65534: Wine will
# not run as one user in a prefix of another, and only a user without root's rights can be kept
# from opening a file, which the open-failure cases need.
set -euo pipefail

repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$repository"

cmake --preset windows >/dev/null
cmake --build --preset windows
program=$repository/build-windows/quesk.exe

# quesk.exe must stand alone: linked statically, it imports only from the system's own DLLs.
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
foreign=$(grep -viE '^(kernel32|msvcrt|ucrtbase|advapi32|user32|ws2_32|api-ms-win-.*)\.dll$' \
    <<<"$imports" || true)
if [[ -n $foreign ]]; then
    echo "quesk.exe needs DLLs that Windows does not have: $foreign" >&2
    exit 1
fi
echo "quesk.exe imports only from: $(tr '\n' ' ' <<<"$imports")"

scratch=$(mktemp -d)
server_running=no
stop_wine() {
    if [[ $server_running == yes ]]; then
        # Stop the server and wait until it has gone, so that it writes nothing into the prefix
        # while that is removed.
        in_wine wineserver -k 2>/dev/null || true
        in_wine wineserver -w 2>/dev/null || true
    fi
    rm -rf "$scratch" || true
}
trap stop_wine EXIT

run_as=()
suite=$repository/tests/e2e
if [[ $(id -u) == 0 ]] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    # That user may not be able to reach the working tree: it gets copies of its own.
    chmod 755 "$scratch"
    mkdir "$scratch/copy"
    cp -R "$repository/tests/e2e" "$scratch/copy/e2e"
    cp "$program" "$scratch/copy/quesk.exe"
    chmod -R a+rX "$scratch/copy"
    suite=$scratch/copy/e2e
    program=$scratch/copy/quesk.exe
fi
mkdir "$scratch/home"
[[ ${#run_as[@]} == 0 ]] || chown 65534:65534 "$scratch/home"

# No display and no prompts: console programs need neither, and the first start of the prefix
# must not wait for an answer about installing Mono or Gecko.
wine_environment=(
    HOME="$scratch/home"
    WINEPREFIX="$scratch/home/prefix"
    WINEDEBUG=-all
    WINEDLLOVERRIDES="mscoree,mshtml="
    DISPLAY=
    WAYLAND_DISPLAY=
)
in_wine() {
    "${run_as[@]}" env "${wine_environment[@]}" "$@"
}

echo "Setting up the Wine prefix"
in_wine mkdir "$scratch/home/prefix"
in_wine wineserver -p
server_running=yes
if ! in_wine timeout 300 wineboot -i </dev/null >"$scratch/wineboot.log" 2>&1; then
    cat "$scratch/wineboot.log" >&2
    echo "Setting up the Wine prefix failed" >&2
    exit 1
fi

# With one thread and with eight: the same expected bytes for both. The cases of threads set
# their own number, and run once.
for threads in 1 8; do
    echo "Running the end-to-end cases under Wine, QUESK_THREADS=$threads"
    skip=
    ((threads == 1)) || skip='threads_*'
    in_wine QUESK_E2E_PLATFORM=windows QUESK_E2E_SKIP="$skip" QUESK_THREADS=$threads \
        bash "$suite/run.sh" wine "$program" </dev/null
done

# Wine gives a program the ANSI code page of the Unix locale's language: 1252 for the default
# one, 1251 for Russian, 932 for Japanese, with the console's code pages 437, 866 and 932. The
# locales are UTF-8, so that Unix file names stay UTF-8; they are built into the scratch
# directory from Debian's locale sources (the package locales).
locales=$scratch/locales
mkdir "$locales"
# They are built whether or not the machine has them: with LOCPATH set, the C library looks
# nowhere else, not even in the locale archive where Debian keeps its generated locales.
for locale in ru_RU ja_JP; do
    if ! localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" 2>"$scratch/localedef.log"; then
        cat "$scratch/localedef.log" >&2
        echo "Building the locale $locale.UTF-8 failed (is the package locales installed?)" >&2
        exit 1
    fi
done
chmod -R a+rX "$locales"

# The console's code page, as Wine's own chcp reports it on a console of its own.
console_code_page() {
    in_wine env LC_ALL="$1" LOCPATH="$locales" python3 "$suite/on_terminal.py" --console \
        "$scratch/chcp" -- wine cmd /c chcp >"$scratch/chcp" </dev/null
    grep -ao '[0-9]\+' "$scratch/chcp" | tail -n 1
}

for locale_and_pages in ru_RU.UTF-8:1251:866 ja_JP.UTF-8:932:932; do
    IFS=: read -r locale ansi_page console_page <<<"$locale_and_pages"
    shown=$(console_code_page "$locale")
    if [[ $shown != "$console_page" ]]; then
        echo "Under $locale Wine gives the console code page '$shown', not $console_page" >&2
        exit 1
    fi
    echo "Running the end-to-end cases under Wine with the ANSI code page $ansi_page ($locale)," \
        "QUESK_THREADS=8"
    in_wine env LC_ALL="$locale" LOCPATH="$locales" QUESK_E2E_PLATFORM=windows QUESK_THREADS=8 \
        bash "$suite/run.sh" wine "$program" </dev/null
done
