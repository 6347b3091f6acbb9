# A file-sharing client as a user has it, for the end-to-end tests and the benchmarks: installed
# in a Wine prefix, and chosen in the program's preferences, so that the console can accelerate
# (or does from its start), and the pieces that prefixes of a test's own are made of. Source it.

# hive FILE ROOT, then KEY NAME TEXT triples: a hive in Wine's format (backslashes doubled as
# Wine writes them; an empty NAME stands for the key's default value).
hive() {
    local file=$1 root=$2
    shift 2
    mkdir -p "$(dirname "$file")"
    {
        printf 'WINE REGISTRY Version 2\n;; All keys relative to %s\n\n#arch=win64\n' "$root"
        while [ $# -ge 3 ]; do
            printf '\n[%s] 1796989879\n#time=1dd8965efb16666\n' "$1"
            if [ -z "$2" ]; then printf '@="%s"\n' "$3"; else printf '"%s"="%s"\n' "$2" "$3"; fi
            shift 3
        done
    } >"$file"
}

# client FILE: a client's program, as far as the program looks at it.
client() { mkdir -p "$(dirname "$1")" && printf 'MZ' >"$1"; }

# install_client PREFIX: the client's program in the prefix and its key in the prefix's user
# hive.
install_client() {
    mkdir -p "$1/drive_c/Program Files/BitComet"
    printf 'MZ' >"$1/drive_c/Program Files/BitComet/BitComet.exe"
    cat >"$1/user.reg" <<'HIVE'
WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\BitComet] 1796989879
@="C:\\Program Files\\BitComet"
HIVE
}

# choose_client FILE: the program's preferences store (its user.reg) with that client chosen.
choose_client() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<'HIVE'
WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Fleetwing] 1796989879
"APP_NAME"=" BitComet"
"APP_PATH"="C:\\Program Files\\BitComet\\BitComet.exe"
HIVE
}
