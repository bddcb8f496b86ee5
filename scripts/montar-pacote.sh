#!/usr/bin/env bash
# Assembles lumaro_<versão>_amd64.deb from a finished build.
#   montar-pacote.sh PASTA_BUILD PASTA_SAIDA
# The program folder is /usr/lib/lumaro (program, tools, update library, help, schema); the
# commands are linked from /usr/bin; the desktop entry, icon, manual pages and the user unit of
# the folder watch go where Debian expects them.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
saida=$(cd "$2" && pwd)
versao=$(sed -n 's/^project(Lumaro VERSION \([0-9.]*\).*/\1/p' "$raiz/CMakeLists.txt")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
r=$tmp/lumaro
prog=$r/usr/lib/lumaro
doc=$r/usr/share/doc/lumaro
install -d -m 0755 "$prog/Help" "$r/usr/bin" "$r/usr/share/applications" "$r/usr/share/icons/hicolor/256x256/apps" \
  "$r/usr/share/man/man1" "$doc" "$r/DEBIAN"

despir() { strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"; }
for x in Lumaro lumaro-pacote lumaro-criar-base; do
  install -m 0755 "$build/bin/$x" "$prog/$x"
  despir "$prog/$x"
done
# The build's own copy: the one beside the built program is gone after its first start.
install -m 0644 "$build/lib/Dorvane.so" "$prog/Dorvane.so"
despir "$prog/Dorvane.so"
install -m 0644 "$build/bin/Help/"* "$prog/Help/"
install -m 0644 "$raiz/schema/lumaro.sql" "$prog/lumaro.sql"
for x in lumaro:Lumaro lumaro-pacote:lumaro-pacote lumaro-criar-base:lumaro-criar-base; do
  ln -s "../lib/lumaro/${x#*:}" "$r/usr/bin/${x%%:*}"
done

QT_QPA_PLATFORM=offscreen "$build/bin/gerar-icone" "$r/usr/share/icons/hicolor/256x256/apps/lumaro.png" 2>/dev/null
chmod 0644 "$r/usr/share/icons/hicolor/256x256/apps/lumaro.png"
install -m 0644 "$raiz/empacotamento/lumaro.desktop" "$r/usr/share/applications/lumaro.desktop"
for pagina in lumaro.1 lumaro-pacote.1 lumaro-criar-base.1; do
  [ -f "$raiz/empacotamento/$pagina" ] || continue
  gzip -9n -c "$raiz/empacotamento/$pagina" > "$r/usr/share/man/man1/$pagina.gz"
  chmod 0644 "$r/usr/share/man/man1/$pagina.gz"
done
if [ -d "$raiz/empacotamento/systemd" ]; then
  install -d -m 0755 "$r/usr/lib/systemd/user"
  install -m 0644 "$raiz/empacotamento/systemd/"* "$r/usr/lib/systemd/user/"
fi
install -m 0644 "$raiz/empacotamento/copyright" "$doc/copyright"
gzip -9n -c "$raiz/empacotamento/changelog" > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

(cd "$r" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$r/DEBIAN/md5sums"
chmod 0644 "$r/DEBIAN/md5sums"
tamanho=$(du -sk --exclude=DEBIAN "$r" | cut -f1)
sed -e "s/@VERSAO@/$versao/" -e "s/@TAMANHO@/$tamanho/" "$raiz/empacotamento/control.in" > "$r/DEBIAN/control"
chmod 0644 "$r/DEBIAN/control"

pacote="$saida/lumaro_${versao}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$r" "$pacote" >/dev/null
echo "$pacote"
