#pragma once

// The status line's colours and idle text: every operation speaks the same way.

#include <QColor>
#include <QString>

namespace lumaro::status {

inline const QColor trabalho{0, 128, 0};         // a working text, in white letters
inline const QColor espera{230, 230, 230};       // the idle text, in navy letters
inline const QColor email{255, 74, 74};          // an e-mail on its way, in white letters
inline const QColor atualizacao{0, 128, 64};     // the update library at work, in white letters
inline const QColor fimAtualizacao{62, 62, 62};  // the update library done, in white letters
inline const QColor edicao{255, 255, 0};         // a record being changed, in black letters
inline const QColor letraClara{255, 255, 255};
inline const QColor letraEspera{0, 0, 128};
inline const QColor letraEdicao{0, 0, 0};
inline const QColor data{0, 0, 0};               // the date panel beside the status line
inline const QColor letraData{0, 255, 255};
inline const QString aguardando = QStringLiteral(" Aguardando...");

} // namespace lumaro::status
