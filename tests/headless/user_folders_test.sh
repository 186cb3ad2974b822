#!/usr/bin/env bash
# Where a prefix's Desktop, Documents and Pictures lead (scripts/harness.sh), without Wine:
# the folder xdg-user-dir names, else $HOME/<name>, and a prefix copied from another home's
# template relinked to them, its other linked folders made its own.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/harness.sh"
work=$(mktemp -d /tmp/quillet-user-folders-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
faults=0
check() {  # what, got, expected
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: '$2', expected '$3'"
    faults=$((faults + 1))
  fi
}

# xdg-user-dir's answer by what the user's user-dirs.dirs says; it answers $HOME itself for a
# kind with no entry, and a home with no xdg-user-dir at all falls back the same way.
no_xdg=$work/no-xdg-bin
mkdir -p "$no_xdg"
while IFS='|' read -r case entry path expected; do
  home="$work/$case"
  mkdir -p "$home/.config"
  [ -z "$entry" ] || echo "$entry" >"$home/.config/user-dirs.dirs"
  got=$(HOME=$home XDG_CONFIG_HOME=$home/.config PATH=${path:-$PATH} harness_user_folder PICTURES Pictures)
  check "$case" "$got" "$home/$expected"
done <<EOF
no-entries|||Pictures
named|XDG_PICTURES_DIR="\$HOME/Bilder"||Bilder
named-the-home|XDG_PICTURES_DIR="\$HOME/"||Pictures
no-xdg-user-dir|XDG_PICTURES_DIR="\$HOME/Bilder"|$no_xdg|Pictures
EOF

# A prefix whose profile links lead into the home of the run that made the template.
prefix=$work/prefix
profile=$prefix/drive_c/users/$(id -un)
mkdir -p "$profile/AppData" "$prefix/drive_c/users/Public/Pictures" "$work/template-home"
for name in Desktop Documents Pictures Music Videos Downloads; do ln -s "$work/template-home" "$profile/$name"; done
rm -rf "$work/template-home"
HARNESS_DESKTOP_DIR=$work/user/Desktop HARNESS_DOCUMENTS_DIR=$work/user/Documents HARNESS_PICTURES_DIR=$work/user/Bilder
harness_link_user_folders "$prefix"
check "Desktop" "$(readlink "$profile/Desktop")" "$work/user/Desktop"
check "Documents" "$(readlink "$profile/Documents")" "$work/user/Documents"
check "Pictures" "$(readlink "$profile/Pictures")" "$work/user/Bilder"
[ -d "$work/user/Bilder" ] || check "the Pictures folder made" "missing" "made"
for name in Music Videos Downloads; do
  check "$name" "$(stat -c %F "$profile/$name")" "directory"
done
check "AppData" "$(stat -c %F "$profile/AppData")" "directory"
check "Public" "$(stat -c %F "$prefix/drive_c/users/Public/Pictures")" "directory"

[ "$faults" -eq 0 ] && echo "PASS: user folders" || exit 1
