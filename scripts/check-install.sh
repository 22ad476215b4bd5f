#!/usr/bin/env bash
# Checks Halvaro as it is installed: `cmake --install` of a Release build into
# a temporary prefix (the files, the desktop entry, the AppStream metadata, the
# man pages), into /usr/local (staged) and into a plain user's ~/.local, where
# the user manager finds the systemd units and their ExecStart= runs the
# user's first backup into ~/Backup/; then the Debian package: lintian (no
# hardening tag among its notes), `dpkg -i`, the installed units and
# halvaro-batch running a plain user's job from ~/.config/halvaro/, `dpkg -r`.
# The steps as a plain user and the package steps need root (CI runs as root);
# without it they are skipped with a word.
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

# The ExecStart= of the unit file $1.
exec_start() {
    sed -n 's/^ExecStart=//p' "$1"
}

# Fails unless the user manager searches folder $1 for user units (as the
# user with home folder $2).
searched_by_user_manager() {
    local folder=$1 home=${2:-$HOME}
    env -i HOME="$home" PATH=/usr/bin:/bin systemd-analyze --user unit-paths |
        grep -xF "$folder" >/dev/null || fail "the user manager does not look in $folder"
}

# Runs "$@" as the plain user with home folder $home and a private run-time
# folder, in the environment a user manager gives its services.
as_plain_user() {
    setpriv --reuid="$plain_user" --regid="$plain_user" --clear-groups \
        env -i HOME="$home" XDG_RUNTIME_DIR="$home/.run" PATH="$home/.local/bin:/usr/bin:/bin" "$@"
}

# A new home folder $home for the plain user, named $1, with letters in
# ~/Dokumente and a job of them where the installed window saves it; the
# lines after $1 go into its section [Halvaro].
new_home() {
    home=$work/$1
    shift
    mkdir -p "$home/Dokumente/Briefe" "$home/.config/halvaro" "$home/.run"
    echo "Lieber Hans" >"$home/Dokumente/Briefe/brief.txt"
    echo "Zahlen" >"$home/Dokumente/tabelle.csv"
    {
        echo "[Halvaro]"
        printf '%s\n' "$@"
        echo "Edit_SetRoot=$home/Dokumente"
        printf '[CheckListBox_FileExt]\n0="*.* (alle)"\nChecked_0=1\n'
        printf '[CheckListBox_SourceDirs_Multi]\n0="%s/Dokumente/"\nChecked_0=1\n' "$home"
    } >"$home/.config/halvaro/setup.qvs"
}

# Gives $home to the plain user, as if the user had made it.
hand_over_home() {
    chown -R "$plain_user:$plain_user" "$home"
    chmod 0700 "$home/.run"
}

echo "== Installed into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sort)
expected=(
    bin/halvaro bin/halvaro-batch
    share/systemd/user/halvaro-batch.service share/systemd/user/halvaro-batch.timer
    share/applications/example.halvaro.Halvaro.desktop
    share/metainfo/example.halvaro.Halvaro.metainfo.xml
    share/icons/hicolor/scalable/apps/example.halvaro.Halvaro.svg
    share/icons/hicolor/256x256/apps/example.halvaro.Halvaro.png
    share/man/man1/halvaro.1.gz share/man/man1/halvaro-batch.1.gz
    share/doc/halvaro/copyright share/doc/halvaro/changelog.gz share/doc/halvaro/README.md.gz
)
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done
[[ $(exec_start "$prefix/share/systemd/user/halvaro-batch.service") == "$prefix/bin/halvaro-batch" ]] ||
    fail "ExecStart= does not name $prefix/bin/halvaro-batch"

desktop-file-validate "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
for page in "$prefix"/share/man/man1/*.1.gz; do
    # groff's warnings go to standard error; the page itself is thrown away.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
echo "desktop entry, AppStream metadata and man pages: valid"

echo "== Installed into /usr/local (staged)"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
unit=$stage/usr/local/lib/systemd/user/halvaro-batch.service
[[ -f $unit && -f $stage/usr/local/lib/systemd/user/halvaro-batch.timer ]] ||
    fail "the units are not in /usr/local/lib/systemd/user"
searched_by_user_manager /usr/local/lib/systemd/user
[[ $(exec_start "$unit") == /usr/local/bin/halvaro-batch ]] ||
    fail "ExecStart= does not name /usr/local/bin/halvaro-batch"
echo "units in /usr/local/lib/systemd/user, ExecStart=/usr/local/bin/halvaro-batch"

echo "== Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(echo "$work"/package/"$package"_*.deb)
[[ -f $deb ]] || fail "no package was built"
lintian --fail-on error,warning "$deb"
# Hardening tags are notes only: looked for among them.
if hardening=$(lintian --display-info "$deb" 2>/dev/null | grep ' hardening-'); then
    fail "lintian: $hardening"
fi
# grep reads the whole listing: with -q it could stop early and break dpkg-deb's pipe.
dpkg-deb -c "$deb" | grep ' ./usr/share/doc/halvaro/README.md.gz$' >/dev/null ||
    fail "the package has no README"
echo "lintian: no errors, no warnings, no hardening tags; the README is in the package"

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: a plain user's install and the package need root"
    exit 0
fi
chmod 0755 "$work"

echo "== Installed into a plain user's ~/.local"
# A new user's job: no target set, so the default one.
new_home home-local
cmake --install "$build" --prefix "$home/.local" >/dev/null
hand_over_home
units=$home/.local/share/systemd/user
searched_by_user_manager "$units" "$home"
# By name: the user manager's own search finds them, and ExecStart= is there.
as_plain_user systemd-analyze --user verify halvaro-batch.service halvaro-batch.timer ||
    fail "systemd-analyze verify of the units in $units"
start=$(exec_start "$units/halvaro-batch.service")
[[ $start == "$home/.local/bin/halvaro-batch" ]] || fail "ExecStart=$start"
as_plain_user "$start" >"$work/run.log" 2>&1 ||
    fail "ExecStart= $start failed: $(cat "$work/run.log")"
backup=$(find "$home/Backup" -path '*/Briefe/brief.txt')
[[ -n $backup ]] || fail "the first backup is not in ~/Backup/: $(cat "$work/run.log")"
cmp "$home/Dokumente/Briefe/brief.txt" "$backup"
[[ ! -e $home/.config/halvaro/Backup && ! -e $home/.local/bin/Backup ]] ||
    fail "a backup landed beside the job or the program"
echo "units found by the user manager, ExecStart= ran the first backup into ${backup%/Briefe/*}"

echo "== The package installed"
if dpkg -s "$package" >/dev/null 2>&1; then
    fail "a $package package is installed already; remove it first"
fi
dpkg -i "$deb" >/dev/null
installed=true
version=$(/usr/bin/halvaro-batch --version)
[[ $version == "halvaro-batch $(dpkg-deb -f "$deb" Version)" ]] || fail "--version said '$version'"

# A plain user's job with a target of its own.
new_home home-package "Panel_Path=$work/home-package/Sicherung" CheckBox_TimeFolder=0
hand_over_home
as_plain_user systemd-analyze --user verify halvaro-batch.service halvaro-batch.timer ||
    fail "systemd-analyze verify of the packaged units"
start=$(exec_start /usr/lib/systemd/user/halvaro-batch.service)
[[ $start == /usr/bin/halvaro-batch ]] || fail "ExecStart=$start"
as_plain_user "$start" >"$work/run.log" 2>&1 ||
    fail "the installed halvaro-batch failed: $(cat "$work/run.log")"
cmp "$home/Dokumente/Briefe/brief.txt" "$home/Sicherung/Briefe/brief.txt"
cmp "$home/Dokumente/tabelle.csv" "$home/Sicherung/tabelle.csv"
echo "the installed units and halvaro-batch ran a plain user's job"

dpkg -r "$package" >/dev/null
installed=false
[[ ! -e /usr/bin/halvaro-batch && ! -e /usr/share/man/man1/halvaro.1.gz ]] ||
    fail "dpkg -r left files behind"
echo "the package installs, runs and removes cleanly"
