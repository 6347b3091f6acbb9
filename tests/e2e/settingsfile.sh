# The monitor settings file as the program writes it. Source it.

# The filter, window place and list column sections with their default values, each after an
# empty line: what the program writes for them when the file has none of their keys.
default_filters_window_list() {
    printf '%s\n' \
        '' \
        '[filters]' 'filtertcp=0' 'filterudp=0' 'filtericmp=0' \
        '' \
        '[mainwindow]' 'status=-1' 'top=-1' 'bottom=-1' 'left=-1' 'right=-1' \
        '' \
        '[list]' 'srcaddr=120' 'destaddr=120' 'srcport=80' 'destport=80' 'proto=50' \
        'traffic=100' 'bs=80' 'abs=80'
}

# Every key with its default value, as a run without a settings file leaves it.
default_settings() {
    printf '%s\n' '[main]' 'alwaysontop=0' 'nsresolve=0' 'portresolve=0' 'idleseconds=10'
    default_filters_window_list
    printf '%s\n' '' '[log]' 'uselogfile=0' 'autodelete=0' 'mbdelete=1' 'logtype=0' 'logfile='
}
