#!/usr/bin/env bash
# Installs the three Debian packages of a build for real, in a throwaway
# Debian 12 root made by mmdebstrap from the Debian archive, and checks what
# a hotel's IT would meet: `apt-get install ./*.deb` pulls in what they
# need; the system user phonectl and /etc/tolvane with its conffile, readable
# by root and that user only; the unit where systemd looks, not enabled; the
# desk programs' launchers; the libraries in the multiarch folder; every
# program answering --version. Then `apt-get purge` removes what the package
# made and nothing that the hotel put beside it. The machine itself is never
# touched: every step runs inside the root, which is thrown away.
#
#   debian-root.sh BUILD_DIR        (as root; the packages in BUILD_DIR/packages)
#
# About 70 s, most of it downloading and unpacking Debian's packages.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
debs=$build/packages
ls "$debs"/*.deb >/dev/null 2>&1 || { echo "debian-root: no packages in $debs (make package first)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "debian-root: needs root (mmdebstrap's chroot mode)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "debian-root: mmdebstrap is not installed (apt-get install mmdebstrap)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-debroot.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/debs"
cp "$debs"/*.deb "$work/debs/"

# What runs inside the root once the packages are in.
cat > "$work/check.sh" <<'CHECK'
set -eu
fail() { echo "debian-root: $*" >&2; exit 1; }
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)

getent passwd phonectl >/dev/null || fail "no system user phonectl"
uid=$(getent passwd phonectl | cut -d: -f3)
[ "$uid" -lt 1000 ] || fail "phonectl is not a system user (uid $uid)"
case $(getent passwd phonectl | cut -d: -f7) in */nologin|*/false) ;; *) fail "phonectl has a login shell" ;; esac
getent group phonectl >/dev/null || fail "no group phonectl"

conf=/etc/tolvane/phonectl.conf
[ -f "$conf" ] || fail "$conf is missing"
[ "$(stat -c '%U:%G %a' "$conf")" = "phonectl:phonectl 600" ] ||
  fail "$conf is $(stat -c '%U:%G %a' "$conf"), not phonectl:phonectl 600"
dpkg-query --showformat='${Conffiles}\n' --show tolvane-tools | grep -q " $conf " || fail "$conf is not a conffile"

unit=/lib/systemd/system/phonectl.service
[ -f "$unit" ] || fail "the unit is not in /lib/systemd/system"
grep -q '^User=phonectl$' "$unit" || fail "the unit does not run as phonectl"
grep -q "^ExecStart=/usr/bin/phonectl --config $conf" "$unit" || fail "the unit does not start phonectl on $conf"
if find /etc/systemd -name phonectl.service 2>/dev/null | grep -q .; then fail "the package enabled the unit"; fi

for d in /usr/share/applications/tolvane-*.desktop; do
  [ -f "$d" ] || fail "no desktop launcher installed"
  exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
  [ -x "/usr/bin/$exec_line" ] || fail "$d starts $exec_line, which is not installed"
done
[ -f /usr/share/applications/tolvane-frontdesk.desktop ] || fail "no launcher for frontdesk"
[ -f /usr/share/icons/hicolor/scalable/apps/tolvane.svg ] || fail "no icon"

[ -e "/usr/lib/$arch/libTolvane.so.1" ] || fail "libTolvane.so.1 is not in /usr/lib/$arch"
[ -e "/usr/lib/$arch/libafx.so.1" ] || fail "libafx.so.1 is not in /usr/lib/$arch"

for p in /usr/bin/phonectl /usr/bin/phonedb /usr/bin/frontdesk /usr/bin/fias-exchange /usr/bin/deskboard; do
  [ -x "$p" ] || continue
  v=$("$p" --version 2>&1) || fail "$(basename "$p") --version failed: $v"
  echo "debian-root: $v"
done
CHECK

# The hotel's own file beside the package's, to see that purge leaves it.
cat > "$work/purge.sh" <<'PURGE'
set -eu
fail() { echo "debian-root: $*" >&2; exit 1; }
printf 'DSN=hotel;UID=phonectl;PWD=x\n' > /etc/tolvane/phonectl.connect
apt-get purge -y -qq tolvane-tools >/dev/null
[ ! -e /etc/tolvane/phonectl.conf ] || fail "purge left the conffile"
[ -f /etc/tolvane/phonectl.connect ] || fail "purge removed the hotel's own file"
! dpkg-statoverride --list /etc/tolvane/phonectl.conf >/dev/null || fail "purge left the statoverride"
[ ! -e /lib/systemd/system/phonectl.service ] || fail "purge left the unit"
[ ! -e /usr/share/applications/tolvane-frontdesk.desktop ] || fail "purge left the launcher"
rm /etc/tolvane/phonectl.connect
apt-get install -y -qq /tmp/debs/tolvane-tools_*.deb >/dev/null
apt-get purge -y -qq tolvane-tools >/dev/null
[ ! -e /etc/tolvane ] || fail "purge left an empty /etc/tolvane"
echo "debian-root: purge removed what the package made and kept the hotel's file"
PURGE

start=$(date +%s)
mmdebstrap --quiet --variant=apt --mode=root bookworm /dev/null \
  --customize-hook="copy-in $work/debs /tmp" \
  --customize-hook="copy-in $work/check.sh $work/purge.sh /tmp" \
  --customize-hook='chroot "$1" sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/debs/*.deb >/tmp/install.log 2>&1 || { cat /tmp/install.log; exit 1; }"' \
  --customize-hook='chroot "$1" sh /tmp/check.sh' \
  --customize-hook='chroot "$1" sh /tmp/purge.sh'
echo "debian-root: the packages installed, ran and purged in a throwaway Debian 12 root in $(( $(date +%s) - start )) s"
