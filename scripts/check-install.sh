#!/usr/bin/env bash
# Checks Halvaro as it is installed: `cmake --install` of a Release build into a
# temporary prefix (the files, the desktop entry, the AppStream metadata, the
# man pages), then the Debian package: lintian, `dpkg -i`, the installed
# halvaro-batch running a plain user's job from ~/.config/halvaro/, `dpkg -r`.
# The package steps need root (CI runs as root); without it they are skipped
# with a word.
#
# Usage: check-install.sh BUILD_FOLDER
set -euo pipefail
readonly build=$1
readonly package=halvaro
readonly plain_user=65534

work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then
        dpkg -r "$package" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "check-install: $*" >&2
    exit 1
}

echo "== Installed into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sort)
expected=(
    bin/halvaro bin/halvaro-batch
    lib/systemd/user/halvaro-batch.service lib/systemd/user/halvaro-batch.timer
    share/applications/example.halvaro.Halvaro.desktop
    share/metainfo/example.halvaro.Halvaro.metainfo.xml
    share/icons/hicolor/scalable/apps/example.halvaro.Halvaro.svg
    share/icons/hicolor/256x256/apps/example.halvaro.Halvaro.png
    share/man/man1/halvaro.1.gz share/man/man1/halvaro-batch.1.gz
    share/doc/halvaro/copyright share/doc/halvaro/changelog.gz
)
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done

desktop-file-validate "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
for page in "$prefix"/share/man/man1/*.1.gz; do
    # groff's warnings go to standard error; the page itself is thrown away.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
echo "desktop entry, AppStream metadata and man pages: valid"

echo "== Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(echo "$work"/package/"$package"_*.deb)
[[ -f $deb ]] || fail "no package was built"
lintian --fail-on error,warning "$deb"
echo "lintian: no errors, no warnings"

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: installing the package needs root"
    exit 0
fi
if dpkg -s "$package" >/dev/null 2>&1; then
    fail "a $package package is installed already; remove it first"
fi
dpkg -i "$deb" >/dev/null
installed=true
version=$(/usr/bin/halvaro-batch --version)
[[ $version == "halvaro-batch $(dpkg-deb -f "$deb" Version)" ]] || fail "--version said '$version'"
systemd-analyze verify /usr/lib/systemd/user/halvaro-batch.service \
    /usr/lib/systemd/user/halvaro-batch.timer

# A plain user's job, where the installed window would have saved it.
home=$work/home
mkdir -p "$home/.config/halvaro" "$home/Dokumente/Briefe"
echo "Lieber Hans" >"$home/Dokumente/Briefe/brief.txt"
echo "Zahlen" >"$home/Dokumente/tabelle.csv"
cat >"$home/.config/halvaro/setup.qvs" <<JOB
[Halvaro]
Panel_Path=$home/Sicherung
CheckBox_TimeFolder=0
Edit_SetRoot=$home/Dokumente
[CheckListBox_FileExt]
0="*.* (alle)"
Checked_0=1
[CheckListBox_SourceDirs_Multi]
0="$home/Dokumente/"
Checked_0=1
JOB
chown -R "$plain_user:$plain_user" "$home"
chmod 0755 "$work"
setpriv --reuid="$plain_user" --regid="$plain_user" --clear-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin halvaro-batch >"$work/run.log" 2>&1 ||
    fail "the installed halvaro-batch failed: $(cat "$work/run.log")"
cmp "$home/Dokumente/Briefe/brief.txt" "$home/Sicherung/Briefe/brief.txt"
cmp "$home/Dokumente/tabelle.csv" "$home/Sicherung/tabelle.csv"
echo "the installed halvaro-batch ran a plain user's job"

dpkg -r "$package" >/dev/null
installed=false
[[ ! -e /usr/bin/halvaro-batch && ! -e /usr/share/man/man1/halvaro.1.gz ]] ||
    fail "dpkg -r left files behind"
echo "the package installs, runs and removes cleanly"
