// Lumaro: the program entry. Data module first, then the main window, then the event loop.
#include "CarregadorAtualizacao.h"
#include "Configuracao.h"
#include "DiagnosticoConexao.h"
#include "DialogosQt.h"
#include "FusoHorario.h"
#include "Artes.h"
#include "Ligacoes.h"
#include "MotorEmbutido.h"
#include "PastaDados.h"
#include "PlataformaFirebirdLinux.h"
#include "SinaisParada.h"
#include "TraducoesQt.h"
#include "frmPrinc.h"
#include "udmPrinc.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

void restaurarCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Tahoma (metric-compatible) ships with wine's fonts, in a folder fontconfig may not scan.
void carregarFontes()
{
    for (const char *f : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(f)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(f));
}

class Aplicacao : public QApplication
{
public:
    using QApplication::QApplication;
    // An error that escapes an event handler reaches the application-wide error display.
    bool notify(QObject *o, QEvent *e) override
    {
        bool r = false;
        lumaro::protegido([&] { r = QApplication::notify(o, e); });
        return r;
    }
};

} // namespace

int main(int argc, char **argv)
{
    lumaro::fixarFusoHorario();
    lumaro::prepararMotorEmbutido();
    Aplicacao app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    lumaro::instalarTraducoesQt(app);
    carregarFontes();
    QApplication::setWindowIcon(QIcon(lumaro::artes::icone()));
    lumaro::DialogosQt dialogos;
    lumaro::definirDialogos(&dialogos);
    lumaro::definirRestauradorCursor(&restaurarCursor);

    // A session ending or `kill` asks the program to leave: it leaves the event loop and closes
    // the database as on any way out; what is being edited is not saved, as no one confirmed it.
    // Start-up runs before the loop, so a stop asked then ends it after the grace time.
    lumaro::SinaisParada sinais(QStringLiteral("Lumaro"), {std::chrono::seconds(5), std::chrono::seconds(5)});
    QObject::connect(&sinais, &lumaro::SinaisParada::pedido, &app, [] { QCoreApplication::exit(0); });
    lumaro::TdmPrinc dm;
    const QString programa = QCoreApplication::applicationDirPath();
    const QString dados = lumaro::pastaDeDados(programa);
    QDir(dados).mkpath(QStringLiteral("Aidfs/Retorno"));
    lumaro::TfrmPrincipal janela(dm, dados, nullptr, programa);
    janela.operacoes.atualizarBase = [&janela, programa, dados] {
        // An update dropped where the data lives runs as well as one beside the program.
        for (const QString &pasta : dados == programa ? QStringList{programa} : QStringList{dados, programa}) {
            lumaro::ContextoAtualizacao c;
            c.pasta = pasta;
            c.telefoneSuporte = lumaro::Configuracao(dados).telefoneSuporte();
            c.atualizarStatus = [&janela](const QString &t, const QColor &p, const QColor &l) {
                janela.AtualizarStatus(t, p, l);
            };
            lumaro::CarregarAtualizacao(c);
        }
    };
    lumaro::PlataformaFirebirdLinux plataforma;
    janela.operacoes.diagnosticarConexao = [&](const QString &erro) {
        return lumaro::DiagnosticarConexao({dm, plataforma, [&janela] { janela.executarInicializacao(); }}, erro);
    };
    lumaro::ligarConsulta(janela, dm);
    lumaro::ligarRecebimento(janela, dm);
    lumaro::ligarCadastros(janela, dm);
    lumaro::ligarResposta(janela, dm);
    janela.executarInicializacao();
    // Without a window manager "maximised" means nothing: take the whole screen ourselves.
    if (QScreen *tela = QGuiApplication::primaryScreen())
        janela.setGeometry(tela->availableGeometry());
    janela.showMaximized();
    // The start-up benchmark asks the program to say when its window is on screen, then leave.
    if (qEnvironmentVariableIsSet("LUMARO_MEDIR_INICIO")) {
        QTimer::singleShot(0, &janela, [] {
            std::printf("janela-visivel\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    sinais.tomarSinais();
    const int codigo = app.exec();
    sinais.atendido();
    return codigo;
}
