#pragma once

// Files as a person or another program leaves them: bytes in, bytes out.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lumaro::teste {

// False when the file could not be written.
inline bool gravarArquivo(const QString &caminho, const QByteArray &bytes)
{
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace lumaro::teste
