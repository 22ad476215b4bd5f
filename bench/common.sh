# What the benchmarks share, sourced after their own options are read: needs
# `here` (the bench folder) and `build` (a build folder for halvaro-batch).
# Builds halvaro-batch (configured as Release without window and tests when
# the folder is new), sets `batch` to it, `make_tree` to make-tree.sh
# (MAKE_TREE, else ../shared/bench/make-tree.sh) and `work` to WORK_DIR, else
# to a new temporary folder removed at the end; gives `measure`, `median`,
# `ratio`, `write_job` and `empty_tree`.

make_tree=${MAKE_TREE:-$here/../../shared/bench/make-tree.sh}

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DHALVARO_BUILD_APP=OFF -DHALVARO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target halvaro-batch -j2 >/dev/null
batch=$build/src/batch/halvaro-batch

work=${WORK_DIR:-}
if [[ -z $work ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Seconds of wall time of "$@" (output dropped), then its peak memory in KiB.
measure() {
    local out
    out=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$out" "$@" >/dev/null 2>&1 || true
    cat "$out"
    rm -f "$out"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

readonly all_files='*.* (alle Dateien)'
# Writes job file $1: source $2 with its subfolders, target $3 (no date folder,
# the source's path cut), masks $4 (one per line; default every file); with
# $5 "exclude" every file found is excluded again.
write_job() {
    local job=$1 src=$2 dst=$3 masks=${4:-$all_files} exclude=${5:-}
    {
        printf '[Halvaro]\nPanel_Path=%s\nCheckBox_TimeFolder=0\nEdit_SetRoot=%s\n' "$dst" "$src"
        printf '[CheckListBox_FileExt]\n'
        local n=0 mask
        while IFS= read -r mask; do
            printf '%d="%s"\nChecked_%d=1\n' "$n" "$mask" "$n"
            n=$((n + 1))
        done <<<"$masks"
        printf '[CheckListBox_SourceDirs_Multi]\n0="%s/"\nChecked_0=1\n' "$src"
        if [[ $exclude == exclude ]]; then
            printf '[CheckListBox_SourceDirs_Exclude]\n0="%s/"\nChecked_0=1\n' "$src"
        fi
    } >"$job"
}

# Prints the folder $work/empty-$1: make-tree.sh's names and folders for $1
# files, all of them empty (its content writes taken out), made when missing.
empty_tree() {
    local tree=$work/empty-$1
    if [[ ! -d $tree ]]; then
        sed 's/os.write(fd, hashlib.shake_128(key).digest(size))/pass/' "$make_tree" |
            bash -s small "$tree" --files "$1" >/dev/null
    fi
    echo "$tree"
}
