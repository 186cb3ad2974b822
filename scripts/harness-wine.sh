#!/bin/sh
# Runs wine with the kernel's address randomisation off for it and every program it starts
# (they inherit it), where the system lets us: Debian's wine64 has no preloader to hold its
# fixed addresses, and the kernel puts the loader's heap anywhere in the gigabyte after it.
# About one start in several thousand that heap covers 0x7ffe0000, where Wine maps the shared
# user data, and the program ends at once with status 1 and, under WINEDEBUG=-all, no output.
# Where the personality call is refused (some container sandboxes), wine runs as it is.
if setarch x86_64 -R true >/dev/null 2>&1; then
  exec setarch x86_64 -R wine "$@"
fi
exec wine "$@"
