// lumaro-pacote: inspects and builds the AIDF exchange packages from the command line.
#include "FusoHorario.h"
#include "MotorEmbutido.h"
#include "SubComandos.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace lumaro::pacote {

namespace {

QList<SubComando> &registro()
{
    static QList<SubComando> lista;
    return lista;
}

QString ajudaGeral()
{
    QString t = QStringLiteral("Uso: lumaro-pacote SUBCOMANDO [ARGUMENTOS...]\n\n"
                               "Examina e cria os pacotes de troca de A.I.D.F. (.PrefGraf, .Graf, .Aidf, .cds).\n\n"
                               "Subcomandos:\n");
    for (const SubComando &c : subComandos())
        t += QStringLiteral("  %1  %2\n").arg(c.nome.leftJustified(12), c.resumo);
    t += QStringLiteral("\nUse \"lumaro-pacote SUBCOMANDO --help\" para os detalhes de cada um.\n");
    return t;
}

} // namespace

const QList<SubComando> &subComandos()
{
    return registro();
}

SubComandoRegistrado::SubComandoRegistrado(SubComando c)
{
    QList<SubComando> &lista = registro();
    lista.append(std::move(c));
    std::sort(lista.begin(), lista.end(), [](const SubComando &a, const SubComando &b) { return a.nome < b.nome; });
}

void escrever(const QString &texto)
{
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

void escreverErro(const QString &texto)
{
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

} // namespace lumaro::pacote

namespace {

// What the tool printed must have reached its destination (a full disk, a closed pipe): a
// result nobody received is no success.
int saidaEntregue(int codigo)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return codigo;
    lumaro::pacote::escreverErro(QStringLiteral("lumaro-pacote: não foi possível escrever a saída.\n"));
    return codigo == 0 ? 1 : codigo;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace lumaro::pacote;
    lumaro::fixarFusoHorario();
    lumaro::prepararMotorEmbutido();
    // Drawing sub-commands need fonts, hence a GUI application; the tool never shows a window.
    // Asked for on the command line, not in the environment, which the programs it starts (the
    // desktop's mail program) inherit.
    std::vector<char *> argumentos(argv, argv + argc);
    char opcaoPlataforma[] = "-platform", semTela[] = "offscreen";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        argumentos.insert(argumentos.begin() + 1, {opcaoPlataforma, semTela});
    int quantos = int(argumentos.size());
    argumentos.push_back(nullptr);
    // Qt wants a private runtime folder, which only a desktop session provides; without one it
    // warns on every run. A folder of the tool's own, gone when it ends, keeps its output its own
    // without silencing any other warning.
    std::optional<QTemporaryDir> pastaExecucao;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        pastaExecucao.emplace();
        if (pastaExecucao->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pastaExecucao->path()));
    }
    QGuiApplication app(quantos, argumentos.data());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    if (args.isEmpty()) {
        escreverErro(QStringLiteral("lumaro-pacote: falta o subcomando.\n\n") + ajudaGeral());
        return 2;
    }
    const QString nome = args.takeFirst();
    if (nome == u"--help" || nome == u"-h" || nome == u"ajuda") {
        escrever(ajudaGeral());
        return saidaEntregue(0);
    }
    const auto &lista = subComandos();
    const auto it = std::find_if(lista.begin(), lista.end(), [&](const SubComando &c) { return c.nome == nome; });
    if (it == lista.end()) {
        escreverErro(QStringLiteral("lumaro-pacote: subcomando desconhecido: %1\n\n").arg(nome) + ajudaGeral());
        return 2;
    }
    if (args.contains(u"--help") || args.contains(u"-h")) {
        escrever(it->ajuda);
        return saidaEntregue(0);
    }
    try {
        return saidaEntregue(it->executar(args));
    } catch (const ErroUso &e) {
        escreverErro(QStringLiteral("lumaro-pacote %1: %2\nUse \"lumaro-pacote %1 --help\" para ver o uso.\n")
                         .arg(nome, e.texto()));
        return 2;
    } catch (const lumaro::Erro &e) {
        // Message boxes break lines on CR; a terminal on LF.
        escreverErro(QStringLiteral("lumaro-pacote %1: %2\n").arg(nome, QString(e.mensagem()).replace(u'\r', u'\n')));
        return 1;
    } catch (const std::exception &e) {
        escreverErro(QStringLiteral("lumaro-pacote %1: %2\n").arg(nome, QString::fromUtf8(e.what())));
        return 1;
    }
}
