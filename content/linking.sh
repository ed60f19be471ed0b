# Sourced by the content scripts. `links_from FILE FOLDER` defines
# `link SOURCE... TARGET`: cp with hard links when FILE can be linked into
# FOLDER (same file system), else plain copies. Decided once, so a copy never
# writes through a link made before it.
links_from() {
  if ln "$1" "$2/.link-probe" 2>/dev/null; then
    rm "$2/.link-probe"
    link() { cp -al "$@"; }
  else
    link() { cp -a "$@"; }
  fi
}
