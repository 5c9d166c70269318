#!/bin/sh
# Checks that the includes between the folders of src/ run one way: every project include of a
# folder names itself or a folder below it. A game folder names no other game's folder; only the
# registry names the games. The stand-in host uses only the public header.
# Prints each include that breaks the order and fails; prints nothing otherwise.
set -eu
cd "$(dirname "$0")/.."

{
  grep -rHo '^#include "[^"]*"' src
  grep -rHo '^#include "[^"]*"' tools/kovra-host | sed 's#^tools/kovra-host/#src/kovra-host/#'
} | awk '
BEGIN {
  low = "util core/log core/encoding"
  core = low " pack core/image core/formats core/screen core/text"
  allowed["util"] = ""
  allowed["core/log"] = "util"
  allowed["core/encoding"] = "util"
  allowed["pack"] = low
  allowed["core/image"] = low
  allowed["core/formats"] = low " pack core/image"
  allowed["core/screen"] = low " core/image"
  allowed["core/text"] = low " pack core/image core/formats"
  allowed["core/engine"] = core
  allowed["core/effect"] = core " core/engine"
  allowed["core/games"] = core " core/engine core/effect"
  allowed["audio"] = low
  allowed["plugin"] = core " core/engine core/effect core/games audio kovra"
  allowed["kovra-host"] = "kovra"
  status = 0
}
# core/<name> or the first component of a path below src/.
function folder(path, parts) {
  split(path, parts, "/")
  return parts[1] == "core" ? parts[1] "/" parts[2] : parts[1]
}
{
  split($0, a, ":")
  file = a[1]
  inc = a[2]
  sub(/^#include "/, "", inc)
  sub(/"$/, "", inc)
  rel = file
  sub(/^src\//, "", rel)
  from = folder(rel)
  to = folder(inc)
  if (!(from in allowed)) {
    print file ": folder " from " has no place in the order"; status = 1; next
  }
  if (to == from) {
    # Inside the games, a game folder names only itself; the registry names every game.
    n = split(rel, p, "/")
    if (from == "core/games" && n > 3 && index(inc, "core/games/" p[3] "/") != 1) {
      print file ": includes " inc " (another game, or the registry)"; status = 1
    }
    next
  }
  if (index(" " allowed[from] " ", " " to " ") == 0) {
    print file ": includes " inc " (" from " may not use " to ")"; status = 1
  }
}
END { exit status }
'
