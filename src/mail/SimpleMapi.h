#pragma once

// The Simple MAPI structures, flags and result codes that TSendMail speaks, laid out field by
// field as the mail clients of Windows expect them. Texts are zero-terminated Windows-1252 bytes.

#include <QtGlobal>

namespace lumaro {

struct MapiRecipDesc
{
    quint32 ulReserved = 0;
    quint32 ulRecipClass = 0;    // MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC
    char *lpszName = nullptr;
    char *lpszAddress = nullptr;
    quint32 ulEIDSize = 0;
    void *lpEntryID = nullptr;
};

struct MapiFileDesc
{
    quint32 ulReserved = 0;
    quint32 flFlags = 0;
    quint32 nPosition = 0;       // character of the note text replaced by the attachment; see kPosicaoForaDoTexto
    char *lpszPathName = nullptr;
    char *lpszFileName = nullptr;
    void *lpFileType = nullptr;
};

struct MapiMessage
{
    quint32 ulReserved = 0;
    char *lpszSubject = nullptr;
    char *lpszNoteText = nullptr;
    char *lpszMessageType = nullptr;
    char *lpszDateReceived = nullptr;
    char *lpszConversationID = nullptr;
    quint32 flFlags = 0;
    MapiRecipDesc *lpOriginator = nullptr;
    quint32 nRecipCount = 0;
    MapiRecipDesc *lpRecips = nullptr;
    quint32 nFileCount = 0;
    MapiFileDesc *lpFiles = nullptr;
};

// Recipient classes.
inline constexpr quint32 MAPI_ORIG = 0;
inline constexpr quint32 MAPI_TO = 1;
inline constexpr quint32 MAPI_CC = 2;
inline constexpr quint32 MAPI_BCC = 3;

// Flags of MAPIResolveName and MAPISendMail.
inline constexpr quint32 MAPI_LOGON_UI = 0x1;
inline constexpr quint32 MAPI_DIALOG = 0x8;

// An attachment that takes no place in the note text (-1 as the unsigned field holds it).
inline constexpr quint32 kPosicaoForaDoTexto = 0xFFFFFFFFu;

// Result codes that this program produces or tests for; ErrorText knows them all.
inline constexpr quint32 SUCCESS_SUCCESS = 0;
inline constexpr quint32 MAPI_USER_ABORT = 1;
inline constexpr quint32 MAPI_E_FAILURE = 2;
inline constexpr quint32 MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr quint32 MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr quint32 MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr quint32 MAPI_E_AMBIGUOUS_RECIPIENT = 21;

} // namespace lumaro
