#!/bin/sh
# frontdesk's command line: usage, and a connection that fails gives exit 2
# with the driver's message on standard error and never the password.
set -u
frontdesk=$1
fail() { echo "FAIL: $*"; exit 1; }
export QT_QPA_PLATFORM=offscreen

"$frontdesk" --help >/dev/null 2>&1 || fail "--help did not exit 0"

"$frontdesk" --connect 2>/dev/null
[ $? = 2 ] || fail "--connect without a value did not exit 2"

secret="Pw-$$-secret"
err=$("$frontdesk" --connect "Driver=/nonexistent/driver.so;Server=127.0.0.1;PWD=$secret" 2>&1 >/dev/null)
status=$?
[ $status = 2 ] || fail "a failed connection exited $status, not 2"
case $err in
    *"$secret"*) fail "the password appeared in: $err" ;;
    *"cannot connect"*) ;;
    *) fail "no connection message in: $err" ;;
esac
echo "3 passed, 0 failed"
