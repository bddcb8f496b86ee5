#!/usr/bin/env bash
# Builds the release and assembles lumaro_<versão>_amd64.deb in the project folder; lintian
# checks it when installed.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$raiz/build-pacote}
"$raiz/scripts/instalar-dependencias.sh"
BUILD_DIR=$dir BUILD_TYPE=Release "$raiz/scripts/construir.sh" -DLUMARO_TESTS=OFF -DLUMARO_BENCH=OFF
pacote=$("$raiz/scripts/montar-pacote.sh" "$dir" "$raiz")
if command -v lintian >/dev/null; then
  lintian --fail-on error "$pacote"
fi
echo "$pacote"
