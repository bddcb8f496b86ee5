#include "ComandosDocumento.h"

#include "CoresStatus.h"
#include "Dialogos.h"
#include "StatusSolicitacao.h"
#include "uFuncoes.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace lumaro {

namespace {

EscolhaImpressora &escolhaImpressora()
{
    static EscolhaImpressora escolha;
    return escolha;
}

QString &ultimaPastaSalva()
{
    static QString pasta;
    return pasta;
}

// Where the operator can write: the documents folder (the home folder when there is none), then
// the folder of the last file saved.
QString pastaParaSalvar()
{
    if (!ultimaPastaSalva().isEmpty())
        return ultimaPastaSalva();
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documentos).isDir() ? documentos : QDir::homePath();
}

bool dialogoImpressora(QPrinter &impressora, QWidget *pai)
{
    // Qt's dialog then offers only a file: one named after the print job, where "Salvar em
    // Disco" would save.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        dialogos().aviso(QStringLiteral("Aviso"),
                         QStringLiteral("Não há impressora instalada neste computador. "
                                        "A A.I.D.F. pode ser gravada num arquivo PDF."),
                         Icone::Informacao, true);
        impressora.setOutputFileName(pastaParaSalvar() + u'/' + impressora.docName() + QStringLiteral(".pdf"));
    }
    QPrintDialog dialogo(&impressora, pai);
    dialogo.setMinMax(1, 1);
    return dialogo.exec() == QDialog::Accepted;
}

// Puts the status line back to idle however printing ends.
struct StatusAguardando
{
    const ContextoImpressao &c;
    ~StatusAguardando()
    {
        if (c.atualizarStatus)
            c.atualizarStatus(status::aguardando, status::espera, status::letraEspera);
    }
};

} // namespace

TqrAutoImprDocuFisc &montarDocumento(PreviewDocumento &prev, const QVariantMap &aidf, const QVariantMap &graf)
{
    TqrAutoImprDocuFisc &doc = prev.novoDocumento();
    doc.definirDados(aidf, graf);
    doc.preparar();
    prev.atualizar();
    return doc;
}

void definirEscolhaImpressora(EscolhaImpressora escolha)
{
    escolhaImpressora() = std::move(escolha);
}

bool ImprimirAIDF(PreviewDocumento &prev, const ContextoImpressao &c)
{
    if (c.listaVazia) {
        dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Escolha a A.I.D.F. à ser Impressa."),
                         Icone::Informacao, true);
        return false;
    }
    if (c.atualizarStatus)
        c.atualizarStatus(QStringLiteral(" Enviando impressão..."), status::trabalho, status::letraClara);
    StatusAguardando aoSair{c};

    TqrAutoImprDocuFisc *doc = prev.documento();
    if (!doc)
        return false;

    const QString status = c.status.isNull() ? QString() : c.status.toString();
    if (status != statusSolicitacao::aprovada && status != statusSolicitacao::recusada
        && status != statusSolicitacao::aceita) {
        if (dialogos().pergunta(QStringLiteral("Pergunrta"),
                                QStringLiteral("Você só pode imprimir A.I.D.F. que foi aceita por "
                                               "você. Você deseja Aceitá-la agora?"),
                                Icone::Pergunta, true)
            && c.finalizarAidf)
            c.finalizarAidf();
        return false;
    }

    QPrinter impressora(QPrinter::HighResolution);
    impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    // The job's name, and the file name Qt proposes when it prints to a file.
    impressora.setDocName(CompletarZeros(TqrAutoImprDocuFisc::textoCampo(c.numeroAidfPref), 9));
    impressora.setFromTo(1, 1);
    const EscolhaImpressora &escolha = escolhaImpressora();
    QWidget *pai = prev.window();
    if (!(escolha ? escolha(impressora, pai) : dialogoImpressora(impressora, pai)))
        return false;
    doc->imprimir(impressora);
    return true;
}

QString SalvarAIDFEmDisco(PreviewDocumento &prev, const QVariant &numeroAidfPref)
{
    TqrAutoImprDocuFisc *doc = prev.documento();
    // An empty list has no current request: the preview still shows the last one, which is not
    // to be saved under a number of zeros.
    if (!doc || numeroAidfPref.isNull()) {
        dialogos().aviso(QStringLiteral("Aviso"), QStringLiteral("Escolha a A.I.D.F. à ser Salva."), Icone::Informacao,
                         true);
        return {};
    }

    EscolhaArquivo sd;
    sd.titulo = QStringLiteral("Salvar Arquivo");
    sd.filtro = QStringLiteral("*.pdf (*.pdf)");
    sd.pasta = pastaParaSalvar();
    sd.nomeProposto = CompletarZeros(TqrAutoImprDocuFisc::textoCampo(numeroAidfPref), 9);
    sd.extensaoPadrao = QStringLiteral("pdf");
    const QString escolhido = dialogos().salvarArquivo(sd);
    if (escolhido.isEmpty())
        return {};

    // PDF is the one format the document is exported to, whatever extension was typed.
    const QString arquivo = TqrAutoImprDocuFisc::completarExtensaoPdf(escolhido);
    doc->salvarPdf(arquivo);
    ultimaPastaSalva() = QFileInfo(arquivo).absolutePath();
    return arquivo;
}

} // namespace lumaro
