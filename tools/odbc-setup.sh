#!/bin/sh
# Writes a project-local ODBC set-up: DIR/odbcinst.ini with the SQLite3,
# PostgreSQL Unicode and MariaDB Unicode drivers (the names Debian's driver
# packages register in /etc/odbcinst.ini), and DIR/odbc.ini with the data
# source "vorlenphone" on the SQLite database file DBFILE. Nothing in /etc is
# read or changed once these are in use:
#
#   ODBCSYSINI=DIR ODBCINI=DIR/odbc.ini frontdesk
#
# Running it again with the same arguments writes the same files. The driver
# folder is looked up in the usual places; ODBC_DRIVER_DIR overrides it.
set -eu

usage() {
    echo "usage: $0 DIR DBFILE" >&2
    echo "  writes DIR/odbcinst.ini and DIR/odbc.ini (data source vorlenphone on DBFILE)" >&2
    exit 2
}

[ $# -eq 2 ] || usage
dir=$1
dbfile=$2
[ -n "$dir" ] && [ -n "$dbfile" ] || usage

# Both paths become absolute, so the set-up works from any working directory.
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case $dbfile in
    /*) ;;
    *) dbfile=$(pwd)/$dbfile ;;
esac

find_driver_dir() {
    if [ -n "${ODBC_DRIVER_DIR:-}" ]; then
        echo "$ODBC_DRIVER_DIR"
        return
    fi
    multiarch=$( (dpkg-architecture -qDEB_HOST_MULTIARCH || gcc -print-multiarch) 2>/dev/null || true)
    for d in ${multiarch:+/usr/lib/$multiarch/odbc} /usr/lib/x86_64-linux-gnu/odbc \
             /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/lib64/odbc /usr/local/lib/odbc; do
        if [ -f "$d/libsqlite3odbc.so" ]; then
            echo "$d"
            return
        fi
    done
}

driver_dir=$(find_driver_dir)
if [ -z "$driver_dir" ] || [ ! -f "$driver_dir/libsqlite3odbc.so" ]; then
    echo "$0: the SQLite3 ODBC driver (libsqlite3odbc.so, Debian package libsqliteodbc) was not found;" >&2
    echo "  install it or set ODBC_DRIVER_DIR to the folder that holds it" >&2
    exit 1
fi

# Writes a file through a temporary one in the same folder, so a reader never
# sees half a file and an unchanged result leaves the file as it was.
write_file() {
    target=$1
    tmp=$target.tmp.$$
    cat >"$tmp"
    if [ -f "$target" ] && cmp -s "$tmp" "$target"; then
        rm -f "$tmp"
    else
        mv -f "$tmp" "$target"
    fi
}

driver_section() {
    name=$1 file=$2 description=$3
    if [ -f "$driver_dir/$file" ]; then
        printf '[%s]\nDescription=%s\nDriver=%s\nUsageCount=1\n\n' "$name" "$description" "$driver_dir/$file"
    else
        echo "$0: note: $driver_dir/$file not found; driver \"$name\" left out" >&2
    fi
}

{
    echo "; Tolvane's ODBC drivers, written by odbc-setup.sh"
    echo
    driver_section "SQLite3" libsqlite3odbc.so "SQLite3 ODBC driver"
    driver_section "PostgreSQL Unicode" psqlodbcw.so "PostgreSQL ODBC driver (Unicode)"
    driver_section "MariaDB Unicode" libmaodbc.so "MariaDB Connector/ODBC (Unicode)"
} | write_file "$dir/odbcinst.ini"

# Timeout is the SQLite busy timeout in milliseconds: the driver waits twice
# that, so a desk waits up to ten seconds for another program's write instead
# of failing at once.
write_file "$dir/odbc.ini" <<INI
; Tolvane's data sources, written by odbc-setup.sh

[vorlenphone]
Description=Tolvane sample hotel (SQLite)
Driver=SQLite3
Database=$dbfile
Timeout=5000
INI

echo "odbc set-up in $dir: data source vorlenphone on $dbfile"
