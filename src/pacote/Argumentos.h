#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace lumaro::pacote {

// The arguments of a sub-command: the flags it knows, the options it takes with a value (by
// default "--base CAMINHO", for those that work on the database), and its operands in order.
// Throws ErroUso for an unknown option or an option without its value.
struct Argumentos
{
    QString base;                     // the value of --base
    QHash<QString, QString> valores;  // every option given with its value, as written ("--observacao")
    QStringList marcas;               // the flags given, as written ("--sim")
    QStringList operandos;

    static Argumentos ler(const QStringList &args, const QStringList &marcasConhecidas = {},
                          const QStringList &comValor = {QStringLiteral("--base")});
};

} // namespace lumaro::pacote
