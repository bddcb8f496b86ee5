#pragma once

// Hands one message, with its recipients and attached files, to the workstation's mail client
// through Simple MAPI (the table in use, see TabelaMapi.h) and turns the result codes into texts
// for the operator. One object serves one e-mail.

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumaro {

class TSendMail : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Subject MEMBER Subject)
    Q_PROPERTY(QString Body MEMBER Body)
    Q_PROPERTY(QStringList Recipients MEMBER Recipients)
    Q_PROPERTY(QStringList Attachments MEMBER Attachments)
    Q_PROPERTY(bool EditDialog MEMBER EditDialog)
    Q_PROPERTY(QString SenderName MEMBER SenderName)
    Q_PROPERTY(QString SenderAddress MEMBER SenderAddress)

public:
    explicit TSendMail(QObject *owner = nullptr);

    QString Subject;
    QString Body;
    // One recipient per entry; "CC:" or "BCC:" in front (any letter case) makes a copy or a
    // blind copy, and the rest of the entry, blanks included, is what the mail client gets.
    QStringList Recipients;
    // One file path per entry.
    QStringList Attachments;
    // The mail client shows its compose window before sending.
    bool EditDialog = true;
    QString SenderName;
    // The message has an originator only when this is not empty.
    QString SenderAddress;

    // The result code of the last Send.
    quint32 LastError() const { return m_lastError; }

    // The Simple MAPI result code, 0 when the mail client took the message; also kept in LastError.
    // Names, addresses and paths go in Windows-1252, at most 256 bytes each.
    quint32 Send();

    static QString ErrorText(quint32 code);

private:
    quint32 m_lastError = 0;
};

} // namespace lumaro
