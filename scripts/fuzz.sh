#!/usr/bin/env bash
# Fuzzing as a gate: runs each exchange fuzz target for the given time, one after the other and
# at the lowest priority (the machine is shared). The corpus is seeded with the shared packet
# fixtures, packages made here with lumaro-pacote, and every input under
# tests/exchange/fuzz/regressao; it grows in build/fuzz-exchange/corpus-ALVO from run to run.
# Prints each target's executions and findings. Exits non-zero when a target broke: the input is
# then in build/fuzz-exchange/achados-ALVO/ and belongs, once mended, in regressao/ALVO.
# Usage: bash scripts/fuzz.sh [SEGUNDOS_POR_ALVO] [ALVO...]   (1800 s; fuzz_pacote fuzz_extracao)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
segundos=${1:-1800}
shift || true
alvos=("$@")
[ ${#alvos[@]} -gt 0 ] || alvos=(fuzz_pacote fuzz_extracao)
dir=${BUILD_DIR:-$raiz/build}
externo=${LUMARO_EXTERNO:-$raiz/../shared}

# Packages as the program writes them, in the shapes that matter: plain and with a change log,
# every kind of value, accents, empty and missing fields, images that are not JPEG.
[ -f "$dir/build.ninja" ] || cmake -S "$raiz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target lumaro-pacote -j 2 >/dev/null
gerados=$(mktemp -d)
trap 'rm -rf "$gerados"' EXIT
mkdir -p "$gerados/fuzz_pacote" "$gerados/fuzz_extracao"
printf 'não é JPEG' > "$gerados/imagem.bin"
descrever() {
  cat <<FIM
NUMERO_AIDF = $1
CNPJ_PREF = 46395000000139
NOME_PREF = Prefeitura Municipal de São João d'Aliança
CIDADE_PREF = São João
UF_PREF = SP
CNPJ_RESP = 11222333000181
CIDADE_RESP = Itaquera
BAIRRO_RESP = Jardim América
CNPJ_SOLI = 45997418000153
CNPJ_GRAF = 12345678000195
MODELO = Nota Fiscal de Serviços
NUME_INICIAL = 1001
NUME_FINAL = 1500
EMITIDAEM = 02/01/2024 03:04:05
APROVADAEM = 1899-12-30T00:00:00
FIM
}
i=0
for variante in simples vazios omitidos imagens; do
  for forma in "" --insercao-pendente; do
    i=$((i + 1))
    d="$gerados/p$i.txt"
    descrever "$i" > "$d"
    case $variante in
      vazios) printf 'OBSERVACAO =\nNUMERO_ESTADO = ""\nID_USUARIO_APROV = <nulo>\n' >> "$d" ;;
      omitidos) printf 'OBSERVACAO = <omitir>\nBRASAO = <omitir>\nTIPO = <omitir>\n' >> "$d" ;;
      imagens) printf 'BRASAO = imagem.bin\nASSINATURA = imagem.bin\nOBSERVACAO = linha\\nlinha\n' >> "$d" ;;
    esac
    "$dir/bin/lumaro-pacote" criar-aidf $forma "$d" "$gerados/fuzz_extracao/p$i.PrefGraf" >/dev/null
    (cd "$gerados" && unzip -q -o -P ZOWK "fuzz_extracao/p$i.PrefGraf" -d fuzz_pacote)
  done
done

falhou=0
for alvo in "${alvos[@]}"; do
  echo "== $alvo: $segundos s"
  log="$dir/fuzz-exchange-$alvo.log"
  mkdir -p "$dir/fuzz-exchange"
  set +e
  FUZZ_SEMENTES_EXTRAS="$gerados/$alvo" nice -n 19 bash "$raiz/tests/exchange/fuzz/executar_fuzz.sh" \
    "$raiz" "$dir/fuzz-exchange" "$externo/fixtures/cds" "$alvo" "$segundos" > "$log" 2>&1
  codigo=$?
  set -e
  execucoes=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [ -n "$execucoes" ] || execucoes=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
  achados=$(find "$dir/fuzz-exchange/achados-$alvo" -type f 2>/dev/null | wc -l)
  corpus=$(find "$dir/fuzz-exchange/corpus-$alvo" -type f 2>/dev/null | wc -l)
  echo "   execuções: ${execucoes:-?}; corpus: $corpus entradas; achados: $achados; saída: $codigo (log: $log)"
  if [ "$codigo" -ne 0 ]; then
    falhou=1
    find "$dir/fuzz-exchange/achados-$alvo" -type f -printf '   achado: %p\n' 2>/dev/null || true
  fi
done
exit $falhou
