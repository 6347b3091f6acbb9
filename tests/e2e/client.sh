# A file-sharing client as a user has it, for the end-to-end tests and the benchmarks: installed
# in a Wine prefix, and chosen in the program's preferences, so that the console can accelerate
# (or does from its start). Source it.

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
