#pragma once

#include <QByteArray>
#include <QString>

namespace lumaro {

// Windows-1252 is the text encoding of the database, the packets and the stored password.
// Characters it cannot hold become '?' on the way out, unless the caller asks to know.
QByteArray paraWin1252(const QString &texto, bool *tudoConvertido = nullptr);
QString deWin1252(const QByteArray &bytes);
QString deWin1252(const char *bytes, qsizetype tamanho);
// The same into a string of the caller's, whose buffer is reused when it is its own.
void deWin1252(const char *bytes, qsizetype tamanho, QString &destino);

// The Windows-1252 byte of one character, or -1 when the code page has no such character.
int byteWin1252(QChar c);

// Text of unknown origin (a file written by hand, a message of the system): UTF-8 when the bytes
// are valid UTF-8, Windows-1252 otherwise.
bool ehUtf8Valido(const QByteArray &bytes);
QString deUtf8OuWin1252(const QByteArray &bytes);

} // namespace lumaro
