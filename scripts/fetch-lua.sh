#!/usr/bin/env bash
# Fetches and unpacks Debian's source package of lua5.1 (upstream source with
# Debian's patches applied) into .deps/lua5.1 of the checkout, which git ignores.
# The build compiles it as C++ with single-precision numbers. The archive and
# suite are the ones the machine's apt already uses for binary packages; apt
# runs on a private source list and lists folder, so neither the system's apt
# configuration nor its lists change and no root is needed. Runs once: an
# existing unpacked tree is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dest="$root/.deps/lua5.1"
[ -f "$dest/src/lua.h" ] && [ -f "$dest/src/luaconf.h" ] && exit 0

command -v dpkg-source >/dev/null || { echo "fetch-lua: dpkg-source missing (package dpkg-dev)" >&2; exit 1; }

work="$root/.deps/apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/src"

# One deb-src line per archive and suite apt already uses (main component).
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
archives() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 'Component: main' | sort -u
}
targets=$(archives)
if [ -z "$targets" ]; then
  # A machine whose package lists were never fetched: fetch them once.
  if [ "$(id -u)" -eq 0 ]; then apt-get update -q >/dev/null; else sudo apt-get update -q >/dev/null; fi
  targets=$(archives)
fi
echo "$targets" | while read -r uri suite; do
  if [ -n "$uri" ]; then echo "deb-src ${signed}${uri} ${suite} main"; fi
done >"$work/sources.list"
[ -s "$work/sources.list" ] || { echo "fetch-lua: apt uses no main archive to take sources from" >&2; exit 1; }

apt_opts=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/none"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache::archives=$work/archives"
  -o "APT::Sandbox::User=root"
)
mkdir -p "$work/archives/partial"
apt-get "${apt_opts[@]}" -q update >/dev/null
(cd "$work/src" && apt-get "${apt_opts[@]}" -q source lua5.1 >/dev/null)

unpacked=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'lua5.1-*' | head -n 1)
[ -n "$unpacked" ] && [ -f "$unpacked/src/lua.h" ] || { echo "fetch-lua: unpacking lua5.1 failed" >&2; exit 1; }
rm -rf "$dest"
mv "$unpacked" "$dest"
rm -rf "$work"
echo "fetch-lua: lua5.1 source in $dest"
