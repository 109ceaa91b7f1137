#!/bin/sh
# Checks that libTolvane.so exports the dialog class CFuncSet and nothing else.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}' | c++filt)
others=$(printf '%s\n' "$symbols" | grep -v 'CFuncSet' | grep -v -E '^(_edata|_end|__bss_start|_init|_fini)$' || true)
printf '%s\n' "$symbols" | grep -q '^CFuncSet::CFuncSet(CDatabase\*, CString, int, CWnd\*)$' || {
    echo "the constructor of CFuncSet is not exported"; exit 1; }
printf '%s\n' "$symbols" | grep -q '^vtable for CFuncSet$' || { echo "the virtual table of CFuncSet is not exported"; exit 1; }
if [ -n "$others" ]; then
    echo "libTolvane.so exports more than CFuncSet:"
    printf '  %s\n' $others
    exit 1
fi
echo "libTolvane.so exports CFuncSet alone"
