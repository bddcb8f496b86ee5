#pragma once

// What the fuzz targets hold true for any input, shared with the suite that replays the inputs
// fuzzing once broke (regressao/). Each answers an empty text when the property holds, otherwise
// what went wrong.

#include "ArquivoZip.h"
#include "Erros.h"
#include "PacoteDados.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace lumaro::fuzz {

// Any bytes end in a packet or in an Erro; a packet read is written back into one that reads again.
inline QString falhaAoReescrever(const QByteArray &entrada)
{
    PacoteDados p;
    try {
        p = PacoteDados::ler(entrada);
    } catch (const Erro &) {
        return {};
    }
    for (const char *nome : {"NUMERO_AIDF", "OBSERVACAO", "CNPJ_GRAF"}) {
        try {
            p.valor(QString::fromLatin1(nome));
        } catch (const Erro &) {}
    }
    QByteArray escrito;
    try {
        escrito = p.escrever();
    } catch (const Erro &) {
        return {};   // values the writer refuses (a text past its width, say) are fine to refuse
    }
    try {
        const PacoteDados relido = PacoteDados::ler(escrito);
        if (relido.registros.size() != p.registros.size() || relido.campos.size() != p.campos.size())
            return QStringLiteral("o pacote escrito tem outros campos ou registros");
    } catch (const Erro &e) {
        return QStringLiteral("o pacote escrito não se lê: ") + e.texto();
    }
    return {};
}

// Any bytes given as the package `arquivo`, in the folder `base` beside its working folder
// "Aidfs", end in extracted files or in an Erro: nothing is written outside the working folder,
// and an extraction that fails leaves nothing in it.
inline QString falhaAoExtrair(const QString &base)
{
    const QString arquivo = base + QStringLiteral("/entrada.PrefGraf");
    const QString alvo = base + QStringLiteral("/Aidfs");
    QDir(alvo).removeRecursively();
    QDir().mkpath(alvo);
    bool falhou = false;
    try {
        ArquivoZip::extrairPacote(arquivo, alvo, QStringLiteral("entrada.Aidf"));
    } catch (const Erro &) {
        falhou = true;
    }
    try {
        ArquivoZip::lerMembro(arquivo, QStringLiteral("entrada.Aidf"));
    } catch (const Erro &) {}
    const auto todos = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList raiz = QDir(base).entryList(todos);
    if (raiz != QStringList{QStringLiteral("Aidfs"), QStringLiteral("entrada.PrefGraf")})
        return QStringLiteral("algo foi escrito fora da pasta: ") + raiz.join(u' ');
    if (falhou && !QDir(alvo).entryList(todos).isEmpty())
        return QStringLiteral("a extração que falhou deixou: ") + QDir(alvo).entryList(todos).join(u' ');
    return {};
}

} // namespace lumaro::fuzz
