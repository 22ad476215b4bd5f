# The benchmarks' options, sourced with the script's arguments once it has set
# its defaults: [BUILD_DIR] then any of --files N, --rounds N and --counts "N ...",
# each only where the script has set a default for it.
if [[ $# -gt 0 && $1 != --* ]]; then build=$1; shift; fi
while [[ $# -gt 0 ]]; do
    option=${1#--}
    if [[ $1 != --* || ! $option =~ ^(files|rounds|counts)$ || ! -v $option ]]; then
        echo "$(basename "$0"): unbekannte Angabe $1" >&2
        exit 2
    fi
    if [[ $# -lt 2 ]]; then
        echo "$(basename "$0"): $1 ohne Wert" >&2
        exit 2
    fi
    printf -v "$option" '%s' "$2"
    shift 2
done
unset option
