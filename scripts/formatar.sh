#!/usr/bin/env bash
# Lays out every C++ file of the project by .clang-format, in place. With --verificar it changes
# nothing and lists the files that are out of layout, exiting non-zero when there are any.
# Needs clang-format 16 (Debian 12: apt install clang-format-16); another version lays out
# some constructs differently, so the script refuses it.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cf=${CLANG_FORMAT:-clang-format-16}
if ! command -v "$cf" >/dev/null || ! "$cf" --version | grep -q 'version 16\.'; then
  echo "formatar: é preciso o clang-format 16 (apt install clang-format-16)" >&2
  exit 2
fi
cd "$raiz"
mapfile -t arquivos < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --verificar ]; then
  fora=()
  for a in "${arquivos[@]}"; do
    "$cf" "$a" | cmp -s - "$a" || fora+=("$a")
  done
  [ ${#fora[@]} -eq 0 ] && exit 0
  printf 'fora do layout: %s\n' "${fora[@]}" >&2
  exit 1
fi
"$cf" -i "${arquivos[@]}"
