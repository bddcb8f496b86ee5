#pragma once

// Simple MAPI on a Linux desktop: xdg-email hands the message to the user's mail composer.
//
// What the desktop cannot do: names are not resolved (the text goes on as the address), the
// originator cannot be passed (xdg-email has no sender option) and every route opens the
// compose window, so sending without it (no MAPI_DIALOG) has no equivalent.

#include "TabelaMapi.h"

#include <chrono>

namespace lumaro::MapiXdgEmail {

// The user may be composing while xdg-email waits on the mail client; past this it counts as failed.
inline constexpr std::chrono::milliseconds kLimitePadrao = std::chrono::minutes(5);

// The table over xdg-email, in use unless another is installed.
const TabelaMapi &tabela();

// MAPISendMail through xdg-email, found on PATH, waiting at most limite for it to end.
// 0 when it ended well; MAPI_USER_ABORT when xdg-email is missing, cannot start or finds no mail
// client; MAPI_E_ATTACHMENT_NOT_FOUND when a file is missing (checked before running it);
// MAPI_E_BAD_RECIPTYPE for a recipient class other than main, copy and blind copy;
// MAPI_E_FAILURE for any other failure, the time limit included.
quint32 enviar(const MapiMessage &mensagem, std::chrono::milliseconds limite = kLimitePadrao);

} // namespace lumaro::MapiXdgEmail
