/*
 * Opens the help in one shared dialog. pagina picks topicoN.html for a positive context when that
 * file exists, and index.html otherwise. abrir shows that page, or warns and stops when even the
 * chosen file is missing.
 */
#include "Ajuda.h"

#include "Dialogos.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace lumaro {

QString Ajuda::pagina(const QString &pastaAjuda, int contexto)
{
    const QString topico = pastaAjuda + QStringLiteral("/topico%1.html").arg(contexto);
    // Example: context 7 gives pasta/topico7.html if that file is present; context 0, a negative
    // one or a missing topic falls back to pasta/index.html.
    if (contexto > 0 && QFile::exists(topico))
        return topico;
    return pastaAjuda + QStringLiteral("/index.html");
}

void Ajuda::abrir(const QString &pastaAjuda, int contexto, QWidget *pai)
{
    const QString arquivo = pagina(pastaAjuda, contexto);
    if (!QFile::exists(arquivo)) {
        dialogos().aviso(QStringLiteral("Ajuda"),
                         QStringLiteral("O arquivo de ajuda não foi encontrado:\r%1").arg(arquivo), Icone::Aviso);
        return;
    }
    // These are static across calls, so repeated help requests reuse one window. The QPointer
    // becomes null once the dialog deletes itself on close, which makes the next call build a
    // fresh one.
    static QPointer<QDialog> janela;
    static QTextBrowser *navegador = nullptr;
    if (!janela) {
        janela = new QDialog(pai);
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->setWindowTitle(QStringLiteral("Ajuda do Lumaro"));
        janela->resize(640, 520);
        auto *l = new QVBoxLayout(janela);
        navegador = new QTextBrowser(janela);
        navegador->setObjectName(QStringLiteral("navegadorAjuda"));
        navegador->setOpenLinks(true);
        l->addWidget(navegador);
    }
    // Reset on every call, since the help folder may differ from the one the window was built
    // with.
    navegador->setSearchPaths({pastaAjuda});
    navegador->setSource(QUrl::fromLocalFile(arquivo));
    janela->show();
    janela->raise();
}

} // namespace lumaro
