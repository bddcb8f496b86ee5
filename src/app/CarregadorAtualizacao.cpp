/*
 * Runs the update library found in the given folder once during start-up. CarregarAtualizacao
 * checks that the file exists and loads it. executarBiblioteca then calls its exported Principal
 * function inside protegido, warns on failure, restores the status panel and unloads it. Only a
 * reported success deletes the file.
 */
#include "CarregadorAtualizacao.h"

#include "CoresStatus.h"
#include "Dialogos.h"

#include <QFile>
#include <QLibrary>

namespace lumaro {

namespace {

void status(const ContextoAtualizacao &c, const QString &texto, const QColor &painel)
{
    // Status updates are optional: with no callback set, nothing is shown and the steps still run.
    if (c.atualizarStatus)
        c.atualizarStatus(texto, painel, status::letraClara);
}

QString avisoFalha(const QString &telefone)
{
    const QString inicio = QStringLiteral("A atualização da base não foi concluída com sucesso. ");
    return telefone.isEmpty() ? inicio + QStringLiteral("Favor entrar em contato com o fornecedor do programa.")
                              : inicio + QStringLiteral("Favor entrar em contato pelo fone ") + telefone;
}

// Loaded, run and unloaded; true when the library reported success.
bool executarBiblioteca(const ContextoAtualizacao &c, QLibrary &biblioteca)
{
    bool sucesso = false;
    status(c, QStringLiteral(" Efetuando verificações na base de dados..."), status::atualizacao);
    protegido([&] {
        using Principal = bool (*)();
        const auto principal = reinterpret_cast<Principal>(biblioteca.resolve("Principal"));
        // A library without a Principal export counts as failure, but no warning is shown for it.
        if (!principal)
            return;
        sucesso = principal();
        if (!sucesso)
            dialogos().aviso(QStringLiteral("Aviso"), avisoFalha(c.telefoneSuporte), Icone::Aviso, true);
    });
    // Runs after protegido returns, so the panel is restored whether Principal succeeded or
    // failed.
    status(c, status::aguardando, status::fimAtualizacao);
    biblioteca.unload();
    return sucesso;
}

} // namespace

void CarregarAtualizacao(const ContextoAtualizacao &c)
{
    protegido([&] {
        const QString arquivo = c.pasta + u'/' + kArquivoAtualizacao;
        if (!QFile::exists(arquivo))
            return;
        QLibrary biblioteca(arquivo);
        // A file that cannot be loaded is left in place and nothing is reported.
        if (!biblioteca.load())
            return;
        // A file that cannot be deleted runs again at the next start and finds nothing to do.
        if (executarBiblioteca(c, biblioteca))
            QFile::remove(arquivo);
    });
}

} // namespace lumaro
