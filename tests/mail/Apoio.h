#pragma once

#include "ServidorSmtp.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace lumaro {
class TdmPrinc;
}

namespace lumaro::teste {

// Answers every address dialog the program opens with the next text of the list, typed key by
// key into the dialog, then Enter; an empty text only presses Enter.
class RespostasEnderecos : public QObject
{
public:
    explicit RespostasEnderecos(QStringList textos);
    QStringList restantes;
    int abertos = 0;

private:
    void verificar();
    QTimer m_relogio;
    QObject *m_ultimo = nullptr;
};

// The one row of PARAMETRO_SISTEMA: a complete account on the test server (password stored
// scrambled, as the parameters form stores it), and the route.
void parametrosDoServidor(TdmPrinc &dm, const ServidorSmtp &servidor, bool programaDeEmail = false);

} // namespace lumaro::teste
