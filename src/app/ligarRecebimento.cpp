// "Receber Arquivo" (command 2): receiving AIDF packages with the window's status line, its
// progress beside it and the configuration file's starting folder.
#include "Configuracao.h"
#include "Ligacoes.h"
#include "frmPrinc.h"
#include "uRecebimento.h"
#include "udmPrinc.h"

using namespace lumaro;

void lumaro::ligarRecebimento(TfrmPrincipal &janela, TdmPrinc &dm)
{
    TfrmPrincipal *j = &janela;
    janela.operacoes.ReceberArquivo = [j, &dm] {
        Configuracao configuracao(j->pastaPrograma());
        ContextoRecebimento c;
        c.pastaPrograma = j->pastaPrograma();
        c.temPastaInicial = configuracao.temPastaArquivosAidf();
        c.pastaInicial = configuracao.pastaArquivosAidf();
        c.atualizarStatus = [j](const QString &texto, const QColor &painel, const QColor &letra) {
            j->AtualizarStatus(texto, painel, letra);
        };
        c.atualizarProgresso = [j](const QString &texto) { j->AtualizarProgresso(texto); };
        c.gravarPastaArquivos = [&configuracao](const QString &pasta) { configuracao.definirPastaArquivosAidf(pasta); };
        ReceberArquivo(dm, c);
    };
}
