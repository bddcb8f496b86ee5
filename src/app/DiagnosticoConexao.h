#pragma once

// What start-up does when the database connection cannot be opened: repair what it can on this
// computer (the server's port, the program's account, the stopped service) and then let start-up
// go on, run it again, or end the program with a message.

#include <QString>
#include <functional>

namespace lumaro {

class PlataformaFirebird;
class TdmPrinc;

// The start-up marker.
enum MarcadorInicio : int {
    kInicioNormal = 0,
    kInicioRepetido = 54,   // start-up runs a second time, after the server was started
    kInicioEncerrar = 121,  // a step did its work or said why it cannot: the program must end
};
int &marcadorInicio();

enum class DesfechoDiagnostico {
    Encerrar,     // end the program
    Conectado,    // the connection is open after all: start-up goes on
    Repetido,     // start-up ran again completely: this run stops
    Interrompido, // a message was shown: start-up stops, the window opens without data
};

struct ContextoDiagnostico
{
    TdmPrinc &dm;
    PlataformaFirebird &plataforma;
    // The whole start-up sequence again.
    std::function<void()> repetirInicializacao;
};

DesfechoDiagnostico DiagnosticarConexao(const ContextoDiagnostico &contexto, const QString &erro);

// Makes sure the installed server's firebird.conf sets the remote port 3051.
void AjustarFirebirdConf(PlataformaFirebird &plataforma);
// Creates the program's database account on this computer's server.
bool CriarUsuarioBanco(const TdmPrinc &dm);
bool IniciarFirebird(PlataformaFirebird &plataforma);
bool IniciarServico(PlataformaFirebird &plataforma, const QString &maquina, const QString &servico);
bool PararServico(PlataformaFirebird &plataforma, const QString &maquina, const QString &servico);

inline const QString kServicoFirebird = QStringLiteral("FirebirdGuardianDefaultInstance");
inline const QString kLinhaPorta = QStringLiteral("RemoteServicePort = 3051");

// firebird.conf with the port line appended on a line of its own and every earlier active
// setting of the port commented out (the first active setting is the one the server reads).
QByteArray comPortaDoPrograma(const QByteArray &conteudo);
// The test that decides whether firebird.conf needs the line at all.
bool portaDoProgramaConfigurada(const QByteArray &conteudo);

} // namespace lumaro
