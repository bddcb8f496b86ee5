#pragma once

#include <QString>
#include <QStringList>

namespace lumaro::pacote {

// The arguments of a sub-command that works on the database: "--base CAMINHO", the flags it
// knows, and its operands in order. Throws ErroUso for an unknown option or a --base without
// its path.
struct Argumentos
{
    QString base;
    QStringList marcas;      // the flags given, as written ("--sim")
    QStringList operandos;

    static Argumentos ler(const QStringList &args, const QStringList &marcasConhecidas = {});
};

} // namespace lumaro::pacote
