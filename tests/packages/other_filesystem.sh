# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Sourced by the reproducibility checks: other_filesystem WORK makes a fresh
# folder on a filesystem of another type than WORK's (tmpfs where WORK is on
# a disk), into $other: in /dev/shm, /var/tmp or /tmp, whichever is another
# type and writable, else on a tmpfs mounted for it, where that is
# permitted. Where there is none, it says why and exits with 77, the
# suite's status for a skipped test. drop_other_filesystem removes it again
# (and unmounts the tmpfs, which lies in WORK): call it before removing WORK.
other=
other_mount=
other_filesystem() {
    here=$(stat -f -c %T "$1")
    for candidate in /dev/shm /var/tmp /tmp; do
        [ -d "$candidate" ] && [ -w "$candidate" ] || continue
        [ "$(stat -f -c %T "$candidate")" != "$here" ] || continue
        other=$(mktemp -d "$candidate/shumezimi-other-fs.XXXXXX") && return 0
    done
    if [ "$here" != tmpfs ]; then
        other_mount=$(mktemp -d "$1/tmpfs.XXXXXX")
        if mount -t tmpfs -o size=2g tmpfs "$other_mount" 2>/dev/null; then
            other=$other_mount/work
            mkdir "$other"
            return 0
        fi
        rmdir "$other_mount"
        other_mount=
    fi
    echo "no writable folder on a filesystem other than $here ($1), and none can be mounted here"
    exit 77
}
drop_other_filesystem() {
    [ -z "$other" ] || rm -rf "$other"
    [ -z "$other_mount" ] || { umount "$other_mount" && rmdir "$other_mount"; }
    other=
    other_mount=
}
