#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace lumaro {

// One notification as it goes out by SMTP: a text the reader's program can show as HTML or as
// plain text, and the return package attached.
struct MensagemEmail
{
    QString assunto;
    QString remetente;                  // From, Sender and the envelope's sender
    QStringList destinatarios;          // To and the envelope's recipients
    QStringList confirmacaoLeitura;     // Disposition-Notification-To
    QStringList linhasHtml;             // the HTML part, one entry per line
    QString textoSimples;               // the plain-text part
    QString anexo;                      // path of the attached file; empty: none

    // The header lines of the message (without the MIME ones, which the transfer adds),
    // each "Name: value" in ASCII.
    QList<QByteArray> cabecalhos(const QDateTime &agora = QDateTime::currentDateTime()) const;
};

// An address list as typed ("a@b.com, c@d.com; e@f.com"): the addresses, trimmed, without empties.
QStringList separarEnderecos(const QString &texto);

// A header value readable by every mail program: printable ASCII as it is, anything else as
// UTF-8 encoded words (RFC 2047) of at most 75 characters, split between characters.
QByteArray codificarCabecalho(const QString &valor);

// The date of a message as RFC 5322 writes it: "Sat, 12 Dec 2026 14:29:29 -0300".
QByteArray dataEmail(const QDateTime &momento);

// A new, unique Message-ID for a message from that sender: "<...@domain>".
QByteArray novoIdMensagem(const QString &remetente);

// The text a reader sees of an HTML body, for routes that only carry plain text: tags gone,
// entities decoded, one line per block.
QString textoDeHtml(const QString &html);

} // namespace lumaro
