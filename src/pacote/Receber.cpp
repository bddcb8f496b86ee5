// receber: takes AIDF packages into the database without the window, for unattended intake.
#include "Argumentos.h"
#include "SubComandos.h"

#include "Configuracao.h"
#include "DialogosConsole.h"
#include "PastaDados.h"
#include "udmPrinc.h"
#include "uRecebimento.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumaro::pacote {

namespace {

// Reads --base, the --sim flag and the file operands, then runs the window's "Receber Arquivo"
// path with the files supplied instead of chosen in a dialog.
int executar(const QStringList &args)
{
    const Argumentos lidos = Argumentos::ler(args, {QStringLiteral("--sim")});
    QString base = lidos.base;
    const bool sim = lidos.marcas.contains(u"--sim");
    QStringList arquivos = lidos.operandos;
    if (arquivos.isEmpty())
        throw ErroUso(QStringLiteral("falta o arquivo a receber"));
    // Every file is checked before the database is opened, so one missing name stops the run with
    // exit status 2 and nothing received.
    for (QString &a : arquivos) {
        const QFileInfo info(a);
        if (!info.isFile())
            throw ErroUso(QStringLiteral("arquivo não encontrado: %1").arg(QDir::toNativeSeparators(a)));
        a = info.absoluteFilePath();
    }

    const QString pastaPrograma = pastaDeDados(QCoreApplication::applicationDirPath());
    Configuracao configuracao(pastaPrograma);
    // Recorded before base is filled in, because only this case may write the program's starting
    // folder.
    const bool bancoDaConfiguracao = base.isEmpty();
    if (bancoDaConfiguracao)
        base = configuracao.banco();

    // Questions get Sim only with --sim; otherwise Não.
    DialogosConsole console(sim);
    definirDialogos(&console);
    struct Restaurar
    {
        ~Restaurar() { definirDialogos(nullptr); }
    } restaurar;

    TdmPrinc dm;
    dm.banco = base;
    try {
        // lancarSeOcupado may replace a connection failure with its own error; any other failure
        // is rethrown unchanged.
        dm.conectar();
    } catch (const ErroBanco &e) {
        lancarSeOcupado(e);
        throw;
    }

    ContextoRecebimento c;
    c.pastaPrograma = pastaPrograma;
    c.processarEventos = false;
    // Replaces the file dialog: whatever is asked, the list checked above comes back. It captures
    // arquivos by reference, which lives until ReceberArquivo returns.
    c.escolherArquivos = [&arquivos](const EscolhaArquivo &) { return arquivos; };
    // Only a run on the program's own database moves the program's starting folder.
    if (bancoDaConfiguracao)
        c.gravarPastaArquivos = [&configuracao](const QString &pasta) { configuracao.definirPastaArquivosAidf(pasta); };
    try {
        ReceberArquivo(dm, c);
    } catch (const Abortar &) {
        return 1;
    } catch (const Erro &e) {
        exibirErro(e.mensagem());
        return 1;
    }
    return 0;
}

const SubComandoRegistrado registrado(SubComando{
    QStringLiteral("receber"),
    QStringLiteral("recebe pacotes de A.I.D.F. no banco de dados, sem a janela do programa"),
    QStringLiteral("Uso: lumaro-pacote receber [--base CAMINHO] [--sim] ARQUIVO.PrefGraf...\n\n"
                   "Recebe os pacotes na ordem dada, como o comando \"Receber Arquivo\" do programa: cada\n"
                   "pacote da sua gráfica é gravado no banco e renomeado para .Imp. As mensagens saem uma por\n"
                   "linha, \"título: texto\".\n\n"
                   "  --base CAMINHO   o banco de dados; sem ela, GERAL/BD do Lumaro.INI ao lado do programa\n"
                   "  --sim            responde Sim às perguntas (sem ela, Não)\n\n"
                   "Saída 0 quando todos os arquivos foram tratados; 1 quando o recebimento parou antes.\n"),
    executar,
});

} // namespace

} // namespace lumaro::pacote
