#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the udev rules through `udevadm test` against fake hidraw devices (umockdev): the
# receiver (USB 04d8:fb56) must get the uaccess tag, in time for 73-seat-late.rules to act on
# it, and MODE 0660 with the plugdev group; a HID device with another USB ID must get neither.
#
#   check-udev-rules.sh RULES_FILE [SCRATCH_DIR]
#
# `udevadm test` writes udev's database and device links, so it runs in a mount namespace of its
# own where /run, /dev and /etc/udev/rules.d are private stand-ins: the machine's own udev state
# is never written. That needs root: run as another user it exits with status 77 (skipped).
set -euo pipefail

if [ "${1:-}" = --inside-namespace ]; then
  rules=$2 scratch=$3
  # Fresh /dev with what udevadm and umockdev use (ptys for umockdev's fake device nodes).
  mkdir -p "$scratch/dev" "$scratch/rules.d"
  mount -t tmpfs velmora-test-dev "$scratch/dev"
  for node in null:1:3 zero:1:5 urandom:1:9; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$scratch/dev/$name" c "$major" "$minor"
  done
  mkdir "$scratch/dev/pts"
  mount --bind /dev/pts "$scratch/dev/pts"
  ln -s pts/ptmx "$scratch/dev/ptmx"
  mount --rbind "$scratch/dev" /dev
  mount -t tmpfs velmora-test-run /run
  cp "$rules" "$scratch/rules.d/"
  mount --bind "$scratch/rules.d" /etc/udev/rules.d

  # One HID device as umockdev records it: its hidraw node, the HID device, and the USB
  # interface and USB device it sits under.
  #   hid_device USB_PORT PRODUCT_ID HID_INSTANCE HIDRAW_NUMBER USB_DEVNUM
  hid_device() {
    local usb=/devices/pci0000:00/0000:00:14.0/usb1/$1
    local interface=$usb/$1:1.0 hid=0003:04D8:$2.$3
    cat <<DEVICE
P: $interface/$hid/hidraw/hidraw$4
N: hidraw$4
E: DEVNAME=/dev/hidraw$4
E: MAJOR=242
E: MINOR=$4
E: SUBSYSTEM=hidraw

P: $interface/$hid
E: DRIVER=hid-generic
E: HID_ID=0003:000004D8:0000$2
E: SUBSYSTEM=hid

P: $interface
E: DEVTYPE=usb_interface
E: DRIVER=usbhid
E: SUBSYSTEM=usb
A: bInterfaceClass=03

P: $usb
N: bus/usb/001/$5
E: DEVNAME=/dev/bus/usb/001/$5
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
A: idVendor=04d8
A: idProduct=${2,,}
DEVICE
  }
  # The receiver and, for contrast, another HID device, each under a USB device of its own.
  { hid_device 1-1 FB56 0001 0 002; echo; hid_device 1-2 0001 0002 1 003; } >"$scratch/devices.umockdev"
  exec umockdev-run -d "$scratch/devices.umockdev" -- sh -c '
    udevadm test --action=add /sys/class/hidraw/hidraw0 >"$1/receiver.log" 2>&1 &&
    udevadm test --action=add /sys/class/hidraw/hidraw1 >"$1/other.log" 2>&1' sh "$scratch"
fi

rules=$(realpath "$1")
rules_name=$(basename "$rules")
scratch=${2:-$(mktemp -d "${TMPDIR:-/tmp}/velmora-udev.XXXXXX")}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

fail() { echo "check-udev-rules: FAIL: $*" >&2; exit 1; }

for tool in udevadm umockdev-run unshare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (packages udev, umockdev, util-linux)"
done
[ -d /etc/udev/rules.d ] || fail "/etc/udev/rules.d is missing (package udev)"
plugdev_gid=$(getent group plugdev | cut -d: -f3) || fail "this machine has no plugdev group"

if [ "$(id -u)" -ne 0 ]; then
  echo "check-udev-rules: skipped: a private mount namespace needs root"
  exit 77
fi
unshare --mount --propagation private "$0" --inside-namespace "$rules" "$scratch" ||
  { cat "$scratch"/*.log >&2 2>/dev/null || true; fail "udevadm test did not run"; }

expect() {  # expect LOG yes|no PATTERN WHAT
  if grep -qE "$3" "$scratch/$1"; then found=yes; else found=no; fi
  [ "$found" = "$2" ] || { cat "$scratch/$1" >&2; fail "$1: $4"; }
}
expect receiver.log yes "^TAGS=.*:uaccess:" "the receiver is not tagged uaccess"
expect receiver.log yes "73-seat-late\\.rules:[0-9]+ RUN 'uaccess'" \
  "73-seat-late.rules does not act on the uaccess tag (does $rules_name sort before it?)"
expect receiver.log yes "$rules_name:[0-9]+ MODE 0660\$" "the receiver does not get MODE 0660"
expect receiver.log yes "$rules_name:[0-9]+ GROUP $plugdev_gid\$" "the receiver does not get the plugdev group"
expect other.log no "^TAGS=.*:uaccess:" "another HID device is tagged uaccess"
expect other.log no "$rules_name:[0-9]+ (MODE|GROUP)" "another HID device gets the receiver's mode or group"
echo "check-udev-rules: $rules_name gives the receiver uaccess, mode 0660 and group plugdev, and nothing else"
