// pdf: writes the AIDF document of one stored request as a PDF file, without the window, with
// the same drawing the preview and "Salvar em Disco" use.
#include "SubComandos.h"

#include "Configuracao.h"
#include "ConsultaAidf.h"
#include "DialogosConsole.h"
#include "PastaDados.h"
#include "uqrAutoImprDocuFisc.h"
#include "udmPrinc.h"

#include <QCoreApplication>

namespace lumaro::pacote {

namespace {

// Parses with QString::toInt and throws ErroUso naming the argument when that fails, which main
// turns into exit status 2; for example "12a" for NUMERO gives "NUMERO não é um número: 12a".
int inteiro(const QString &texto, const char *nome)
{
    bool ok = false;
    const int n = texto.toInt(&ok);
    if (!ok)
        throw ErroUso(QStringLiteral("%1 não é um número: %2").arg(QLatin1String(nome), texto));
    return n;
}

// --base and its value are taken out wherever they appear, so the three operands keep their order:
// "12 3 --base b.fdb out" becomes [12, 3, out] after remove(2, 2).
int executarPdf(const QStringList &argumentos)
{
    QStringList args = argumentos;
    QString banco;
    const int iBase = int(args.indexOf(QStringLiteral("--base")));
    if (iBase >= 0) {
        // A trailing --base with no value is a usage error rather than an index past the end.
        if (iBase + 1 >= args.size())
            throw ErroUso(QStringLiteral("--base pede o caminho da base"));
        banco = args[iBase + 1];
        args.remove(iBase, 2);
    }
    // Only the first --base is removed, so a second one stays among the operands and fails this
    // count.
    if (args.size() != 3)
        throw ErroUso(QStringLiteral("são três argumentos: NUMERO ID_PREFEITURA SAIDA.pdf"));
    const int numero = inteiro(args[0], "NUMERO");
    const int idPrefeitura = inteiro(args[1], "ID_PREFEITURA");
    // The name goes through the same PDF extension completion as the window's save, so the file
    // written can differ from the argument.
    const QString saida = TqrAutoImprDocuFisc::completarExtensaoPdf(args[2]);
    if (banco.isEmpty())
        banco = Configuracao(pastaDeDados(QCoreApplication::applicationDirPath())).banco();

    // A damaged picture is reported on the terminal and left out, as in the window.
    DialogosConsole console(false, stderr);
    // The console answers the document's dialogs while it runs; the destructor of restaurar
    // unhooks it on every exit, including a throw, so the global never points at this stack object
    // afterwards.
    definirDialogos(&console);
    struct Restaurar
    {
        ~Restaurar() { definirDialogos(nullptr); }
    } restaurar;

    TdmPrinc dm;
    dm.banco = banco;
    dm.conectar();
    dm.cdsSoliPPrev.definirParametro(QStringLiteral("NUMERO_AIDF_PREF"), QString::number(numero));
    dm.cdsSoliPPrev.definirParametro(QStringLiteral("ID_PREFEITURA"), QString::number(idPrefeitura));
    dm.cdsSoliPPrev.abrir();
    // An empty query is an Erro, which main reports with exit status 1.
    if (dm.cdsSoliPPrev.vazio())
        throw Erro(
            QStringLiteral("não há A.I.D.F. %1 da prefeitura %2 em %3").arg(numero).arg(idPrefeitura).arg(banco));
    dm.cdsGraf.abrir();

    TqrAutoImprDocuFisc doc;
    // Same order as the preview: data first, then preparar, then the export.
    doc.definirDados(registroAtual(dm.cdsSoliPPrev), dadosGrafica(dm.cdsGraf));
    doc.preparar();
    doc.salvarPdf(saida);
    dm.desconectar();
    // The completed name is printed, so a script learns the actual file written.
    escrever(saida + u'\n');
    return 0;
}

const SubComandoRegistrado registrado(SubComando{
    QStringLiteral("pdf"),
    QStringLiteral("grava em PDF o documento de uma A.I.D.F. guardada na base"),
    QStringLiteral("Uso: lumaro-pacote pdf [--base CAMINHO] NUMERO ID_PREFEITURA SAIDA.pdf\n\n"
                   "Grava em SAIDA.pdf a Autorização de Impressão de Documentos Fiscais da A.I.D.F. NUMERO\n"
                   "da prefeitura ID_PREFEITURA, como o programa a mostra e salva em disco.\n"
                   "A base é a da chave GERAL/BD do Lumaro.INI ao lado do programa, a menos que --base\n"
                   "indique outra (um arquivo, ou \"servidor/porta:caminho\").\n"),
    executarPdf,
});

} // namespace

} // namespace lumaro::pacote
