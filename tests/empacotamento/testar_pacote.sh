#!/usr/bin/env bash
# The Debian package as a print shop gets it: assembled from this build, checked by lintian,
# unpacked into a throwaway root and started there by an ordinary user, whose data folder must
# then hold the configuration, the database and the working folders.
#   testar_pacote.sh PASTA_BUILD
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ] || ! command -v dpkg-deb >/dev/null || ! command -v setpriv >/dev/null; then
  echo "pulado: precisa de root, dpkg-deb e setpriv para rodar o programa como outro usuário"
  exit 77
fi
tmp=$(mktemp -d)
chmod 0755 "$tmp"   # the other user must reach the program
trap 'rm -rf "$tmp"' EXIT

pacote=$("$raiz/scripts/montar-pacote.sh" "$build" "$tmp")
if command -v lintian >/dev/null; then
  lintian --fail-on error "$pacote" 2>&1 | grep -v "root privileges" || true
  lintian --fail-on error "$pacote" >/dev/null 2>&1 || { echo "lintian achou erros"; exit 1; }
else
  echo "lintian não instalado: a verificação do pacote ficou de fora"
fi

dpkg-deb -x "$pacote" "$tmp/raiz"
programa=$tmp/raiz/usr/lib/lumaro
casa=$tmp/casa
install -d -o nobody -g nogroup "$casa"
dados=$casa/.local/share/lumaro
# Only the start-up notice is turned off beforehand: nobody could close it here.
install -d -o nobody -g nogroup "$casa/.local" "$casa/.local/share" "$dados"
printf '[AVISO]\nApresenta=0\n' > "$dados/Lumaro.INI"
chown nobody:nogroup "$dados/Lumaro.INI"

saida=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$casa" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LUMARO_MEDIR_INICIO=1 \
  "$programa/Lumaro" 2>"$tmp/erros") || { cat "$tmp/erros"; echo "o programa terminou com erro"; exit 1; }
if [ "$saida" != "janela-visivel" ]; then
  cat "$tmp/erros"
  echo "o programa não mostrou a janela: $saida"
  exit 1
fi
for f in Lumaro.INI Dados/Dados.fdb Aidfs/Retorno; do
  [ -e "$dados/$f" ] || { echo "faltou $dados/$f"; ls -lR "$casa"; exit 1; }
done
[ -z "$(find "$programa" -newer "$pacote" -print -quit)" ] || { echo "o programa escreveu na sua pasta"; exit 1; }
grep -q "^BD=$dados/Dados/Dados.fdb" "$dados/Lumaro.INI" || { echo "Lumaro.INI não aponta a base do usuário"; cat "$dados/Lumaro.INI"; exit 1; }
echo "pacote instalado e aberto por um usuário comum: $(basename "$pacote")"
