// vigiar: watches a folder and receives every AIDF package dropped into it, with nobody there.
#include "Argumentos.h"
#include "SinaisParada.h"
#include "SubComandos.h"

#include "Configuracao.h"
#include "PastaDados.h"
#include "RegistroVigia.h"
#include "VigiaPasta.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace lumaro::pacote {

namespace {

// Checks the single folder, builds the watch options, then runs the event loop until a signal
// stops the watch.
int executar(const QStringList &args)
{
    const Argumentos lidos = Argumentos::ler(args);
    const QStringList &pastas = lidos.operandos;
    // The message tells "no folder" apart from "more than one".
    if (pastas.size() != 1)
        throw ErroUso(pastas.isEmpty() ? QStringLiteral("falta a pasta a vigiar")
                                       : QStringLiteral("vigia uma pasta só"));
    const QFileInfo pasta(pastas.first());
    if (!pasta.isDir())
        throw ErroUso(QStringLiteral("pasta não encontrada: %1").arg(QDir::toNativeSeparators(pastas.first())));

    OpcoesVigia opcoes;
    opcoes.pasta = pasta.absoluteFilePath();
    opcoes.pastaPrograma = pastaDeDados(QCoreApplication::applicationDirPath());
    // --base wins; otherwise the database named in the configuration of the data folder is used.
    opcoes.banco = lidos.base.isEmpty() ? Configuracao(opcoes.pastaPrograma).banco() : lidos.base;
    // The log's location depends on the database as well as the data folder, so each database
    // keeps its own log.
    opcoes.arquivoRegistro = RegistroVigia::arquivoPara(opcoes.banco, opcoes.pastaPrograma);
    // Each line is flushed at once, so a reader on a pipe or a redirected log sees every package
    // as it is handled, not when the buffer fills.
    opcoes.informar = [](const QString &linha) {
        escrever(linha + QLatin1Char('\n'));
        std::fflush(stdout);
    };
    // Points at the flag set by the signal handler, so the watch can see a stop before the event
    // loop has delivered pedido.
    opcoes.paradaPedida = &SinaisParada::chegou;

    // vigia is built before sinais, so sinais is destroyed first and its watchdog stops while the
    // vigia its callback uses still exists.
    VigiaPasta vigia(std::move(opcoes));
    // The watch answers a stop within a second: a database call still running after a quarter
    // of it is cancelled.
    SinaisParada sinais(QStringLiteral("lumaro-pacote"),
                        {std::chrono::milliseconds(250), std::chrono::milliseconds(600)},
                        [&vigia] { vigia.interromperBanco(); });
    QObject::connect(&sinais, &SinaisParada::pedido, &vigia, &VigiaPasta::parar);
    // atendido comes before quit, so the watchdog stands down before the loop ends and cannot
    // force an exit during shutdown.
    QObject::connect(&vigia, &VigiaPasta::parou, &vigia, [&sinais] {
        sinais.atendido();
        QCoreApplication::quit();
    });
    // The watch starts before the loop runs and does its work from the loop's events.
    vigia.iniciar();
    QCoreApplication::exec();
    // Exit status 0 when the loop ends after a stop; the watchdog's forced exit also gives 0.
    return 0;
}

const SubComandoRegistrado registrado(SubComando{
    QStringLiteral("vigiar"),
    QStringLiteral("vigia uma pasta e recebe cada pacote de A.I.D.F. que aparecer nela"),
    QStringLiteral("Uso: lumaro-pacote vigiar PASTA [--base CAMINHO]\n\n"
                   "Recebe cada pacote .PrefGraf que aparece na pasta assim que ele está completo (fechado por\n"
                   "quem o escreveu, ou 200 ms sem mudar, e o arquivo compactado inteiro), como o comando\n"
                   "\"Receber Arquivo\" do programa com esse arquivo escolhido. As perguntas são respondidas\n"
                   "com Não: nada que já foi respondido é reaberto sem ninguém ver.\n\n"
                   "Cada pacote deixa uma linha no registro Vigia.log, ao lado do banco de dados (na pasta de\n"
                   "dados do programa quando o banco está num servidor): data e hora, arquivo, resultado e\n"
                   "número da A.I.D.F. O pacote recebido e o de outra gráfica viram .Imp; o que não foi\n"
                   "recebido fica na pasta com o motivo em ARQUIVO.PrefGraf.motivo e só é tentado de novo quando\n"
                   "o arquivo muda ou quando o motivo é apagado.\n\n"
                   "O banco de dados só fica aberto enquanto há pacotes a receber; se ele não responde, a vigia\n"
                   "espera e tenta de novo. SIGTERM ou SIGINT (Ctrl+C) param a vigia em menos de um segundo.\n\n"
                   "  --base CAMINHO   o banco de dados; sem ela, GERAL/BD do Lumaro.INI da pasta de dados\n\n"
                   "Saída 0 ao parar por um sinal; 2 para argumentos errados.\n"),
    executar,
});

} // namespace

} // namespace lumaro::pacote
