#!/usr/bin/env bash
# The installation as a desktop user's system receives it: cmake --install into a staging
# folder, then each installed file where the desktop looks for it and accepted by the tools
# that check its kind; an installation under another prefix is refused; the Debian package
# holds the same files, its dependencies and its maintainer scripts.
#   usage: install_test.sh BUILD-DIR SOURCE-DIR APP-ID
set -uo pipefail
build=$1
source=$2
app_id=$3
failures=0
tmp=$(mktemp -d /tmp/fw-install.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {
    local what=$1
    shift
    if "$@" >"$tmp/check.log" 2>&1; then pass "$what"; else fail "$what"; cat "$tmp/check.log"; fi
}

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
stage=$tmp/stage
if ! DESTDIR=$stage cmake --install "$build" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
root=$stage$prefix
private=$root/lib/fleetwing

# Every file, and nothing else.
expected="bin/fleetwing
lib/fleetwing/fleetwing
lib/fleetwing/libfwskin.so
lib/fleetwing/services
share/applications/$app_id.desktop
share/doc/fleetwing/changelog.gz
share/doc/fleetwing/copyright
share/doc/fleetwing/help.html
share/icons/hicolor/16x16/apps/fleetwing.png
share/icons/hicolor/256x256/apps/fleetwing.png
share/icons/hicolor/32x32/apps/fleetwing.png
share/icons/hicolor/48x48/apps/fleetwing.png
share/man/man1/fleetwing.1.gz
share/metainfo/$app_id.metainfo.xml"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ]; then
    pass "installed files"
else
    fail "installed files differ:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual")
fi

# The program and its library: the link in bin leads to the program; the program finds the
# library through an absolute run path, the only kind secure-execution mode honours.
[ "$(readlink "$root/bin/fleetwing")" = ../lib/fleetwing/fleetwing ] &&
    [ -x "$root/bin/fleetwing" ] && pass "bin/fleetwing links to the program" ||
    fail "bin/fleetwing is $(readlink "$root/bin/fleetwing")"
runpath=$(readelf -d "$private/fleetwing" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$prefix/lib/fleetwing" ] && pass "run path $runpath" ||
    fail "run path is '$runpath', want $prefix/lib/fleetwing"
readelf -d "$private/fleetwing" | grep -q 'NEEDED.*\[libfwskin\.so\]' &&
    pass "the program needs libfwskin.so" || fail "the program does not name libfwskin.so"
file -L "$private/libfwskin.so" | grep -q 'ELF.*shared object' &&
    pass "libfwskin.so is a shared library" || fail "libfwskin.so: $(file -L "$private/libfwskin.so")"

# The desktop's files.
check "desktop entry validates" desktop-file-validate "$root/share/applications/$app_id.desktop"
grep -qx 'Exec=fleetwing' "$root/share/applications/$app_id.desktop" &&
    grep -qx 'Icon=fleetwing' "$root/share/applications/$app_id.desktop" &&
    pass "desktop entry starts fleetwing with its icon" || fail "desktop entry Exec/Icon"
if command -v appstreamcli >/dev/null; then
    check "AppStream metadata validates" \
        appstreamcli validate --no-net --explain "$root/share/metainfo/$app_id.metainfo.xml"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "$root/share/metainfo/$app_id.metainfo.xml" && grep -q '<screenshot ' \
        "$root/share/metainfo/$app_id.metainfo.xml" &&
        pass "metadata names the desktop entry and a screenshot" ||
        fail "metadata lacks the launchable or the screenshot"
else
    echo "skipped: appstreamcli is not installed"
fi
for size in 16 32 48 256; do
    icon=$root/share/icons/hicolor/${size}x$size/apps/fleetwing.png
    desc=$(file -b "$icon")
    [[ $desc == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] &&
        pass "icon ${size}px" || fail "icon ${size}px: $desc"
done
# The theme's icons are the program's own: the sizes the window icon holds match it pixel for
# pixel.
frame=0
for size in 48 32 16; do
    differ=$(compare -metric AE "$source/res/art/icon128.ico[$frame]" \
        "$root/share/icons/hicolor/${size}x$size/apps/fleetwing.png" null: 2>&1)
    [ "$differ" = 0 ] && pass "icon ${size}px is the window icon's" ||
        fail "icon ${size}px differs from the window icon in $differ pixels"
    frame=$((frame + 1))
done
cmp -s "$root/share/doc/fleetwing/help.html" "$source/docs/help.html" &&
    pass "user's guide" || fail "help.html differs from docs/help.html"
# The program looks for its guide two folders above its own.
[ -f "$private/../../share/doc/fleetwing/help.html" ] && pass "guide where the program looks" ||
    fail "no guide at lib/fleetwing/../../share/doc/fleetwing/help.html"
if cmp -s "$private/services" <(tr '\t' ' ' </etc/services) && grep -Eq '^http +80/tcp' "$private/services"; then
    pass "services table: the system's, separated by blanks"
else
    fail "services table is not the system's with blanks for tabs"
fi

# The manual page renders without warnings and says what the program needs and keeps.
export MANWIDTH=80
if man -l "$root/share/man/man1/fleetwing.1.gz" >"$tmp/man.txt" 2>"$tmp/man.err" &&
    man --warnings -l "$root/share/man/man1/fleetwing.1.gz" >/dev/null 2>"$tmp/man.err" &&
    [ ! -s "$tmp/man.err" ]; then
    pass "manual page renders"
else
    fail "manual page: $(cat "$tmp/man.err")"
fi
for text in CAP_NET_RAW 'fleetwing/user.reg' 'autostart/Fleetwing.desktop' fleetwing.ini \
    help.html WINEPREFIX; do
    grep -q "$text" "$tmp/man.txt" || fail "manual page does not mention $text"
done

# Another prefix: refused with a reason, nothing installed.
if DESTDIR=$tmp/other cmake --install "$build" --prefix /opt/elsewhere >"$tmp/other.log" 2>&1; then
    fail "installing under another prefix succeeded"
elif grep -q 'configured for the prefix' "$tmp/other.log" &&
    [ -z "$(find "$tmp/other" -type f 2>/dev/null)" ]; then
    pass "another prefix is refused before anything is installed"
else
    fail "another prefix: $(cat "$tmp/other.log")"
fi

# The Debian package.
if command -v dpkg-shlibdeps >/dev/null &&
    (cd "$build" && cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1); then
    deb=$(ls "$tmp"/deb/fleetwing_*.deb)
    contents=$(dpkg-deb -c "$deb" | awk '{print $6 $7 $8}' | sed 's|^\./||' | grep -v '/$' |
        LC_ALL=C sort)
    want=$(sed "s|^|${prefix#/}/|; s|bin/fleetwing$|bin/fleetwing->../lib/fleetwing/fleetwing|" \
        <<<"$expected" | LC_ALL=C sort)
    [ "$contents" = "$want" ] && pass "package holds the installed files" ||
        { fail "package contents differ:"; diff <(echo "$want") <(echo "$contents"); }
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt6widgets6 libqt6core6 libc6 libstdc++6 libcap2-bin; do
        grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    grep -q fwskin <<<"$depends" && fail "Depends names the program's own library: $depends"
    # Debian's package checker: no errors and no warnings. A package under another prefix than
    # /usr breaks the rules on where files go by design; those tags alone are let through.
    if command -v lintian >/dev/null; then
        allowed=()
        [ "$prefix" = /usr ] || allowed=(--suppress-tags "dir-in-usr-local,file-in-usr-local,\
file-in-unusual-dir,custom-library-search-path,no-copyright-file,no-changelog")
        lintian --fail-on error,warning "${allowed[@]}" "$deb" >"$tmp/lintian.log" 2>&1 &&
            pass "lintian finds nothing" || { fail "lintian:"; cat "$tmp/lintian.log"; }
    else
        echo "skipped: lintian is not installed"
    fi
    dpkg-deb -e "$deb" "$tmp/control"
    for script in postinst postrm; do
        [ -x "$tmp/control/$script" ] && sh -n "$tmp/control/$script" ||
            fail "$script missing or not a shell script"
    done
    grep -q "setcap cap_net_raw+ep \"\$program\"" "$tmp/control/postinst" &&
        grep -q "^program=\"$prefix/lib/fleetwing/fleetwing\"" "$tmp/control/postinst" &&
        pass "postinst names the installed program" || fail "postinst names another program"
    # The scripts at work, on a copy of the private folder in place of the installed one.
    copy=$tmp/scripts/lib/fleetwing
    mkdir -p "$copy"
    cp "$private/fleetwing" "$private/libfwskin.so" "$private/services" "$copy/"
    sed "s|^program=.*|program=$copy/fleetwing|" "$tmp/control/postinst" >"$tmp/postinst"
    sed "s|^folder=.*|folder=$copy|" "$tmp/control/postrm" >"$tmp/postrm"
    if [ "$(id -u)" = 0 ]; then
        sh "$tmp/postinst" configure && [[ $(getcap "$copy/fleetwing") == *cap_net_raw=ep ]] &&
            pass "postinst configure sets cap_net_raw+ep" ||
            fail "after postinst: $(getcap "$copy/fleetwing")"
    fi
    # What the program writes next to itself when root runs it; dpkg removes its own files.
    touch "$copy/fleetwing.ini" "$copy/fleetwing.ini.lock" "$copy/fleetwing.ini.tmpAb12Cd"
    rm "$copy/fleetwing" "$copy/libfwskin.so" "$copy/services"
    sh "$tmp/postrm" remove && [ ! -e "$copy" ] && pass "postrm remove leaves nothing" ||
        fail "after postrm: $(ls -A "$copy")"
    sh "$tmp/postrm" purge && pass "postrm purge on a removed package" || fail "postrm purge failed"

    # The package on this machine: installed, then removed and purged again in this test.
    if [ "$(id -u)" = 0 ] && ! dpkg-query -W fleetwing >/dev/null 2>&1; then
        trap 'dpkg -P fleetwing >/dev/null 2>&1; rm -rf "$tmp"' EXIT
        if dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1; then
            missing=$(cd / && while read -r f; do [ -e "$prefix/$f" ] || echo "$f"; done <<<"$expected")
            [ -z "$missing" ] && pass "dpkg -i installs every file" || fail "not installed: $missing"
            [[ $(getcap "$prefix/lib/fleetwing/fleetwing") == *cap_net_raw=ep ]] &&
                pass "the installed program has cap_net_raw+ep" ||
                fail "getcap: $(getcap "$prefix/lib/fleetwing/fleetwing")"
            touch "$prefix/lib/fleetwing/fleetwing.ini" "$prefix/lib/fleetwing/fleetwing.ini.lock"
            dpkg -r fleetwing >>"$tmp/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$tmp/dpkg.log")"
            left=$(while read -r f; do [ -e "$prefix/$f" ] || [ -L "$prefix/$f" ] && echo "$f"; done <<<"$expected")
            [ -z "$left" ] && [ ! -e "$prefix/lib/fleetwing" ] &&
                pass "dpkg -r leaves nothing behind" || fail "left after dpkg -r: $left"
            dpkg -P fleetwing >>"$tmp/dpkg.log" 2>&1 &&
                ! dpkg-query -W -f='${Status}' fleetwing 2>/dev/null | grep -q installed &&
                pass "dpkg -P purges it" || fail "dpkg -P: $(cat "$tmp/dpkg.log")"
        else
            fail "dpkg -i: $(cat "$tmp/dpkg.log")"
        fi
    else
        echo "skipped: installing the package (needs root and no fleetwing package installed)"
    fi
else
    fail "cpack: $(cat "$tmp/cpack.log" 2>/dev/null)"
fi

exit $((failures != 0))
