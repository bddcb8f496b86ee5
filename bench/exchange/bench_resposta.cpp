// One acceptance end to end (the row saved and committed, the return package written, two
// e-mails to a loopback SMTP server) against its raw parts done directly: the same UPDATE and
// commit, the same archive write, the same two sends with plain libcurl. Median of 50 each,
// interleaved so that neither side gets the warmer machine.
#include "ArquivoZip.h"
#include "CriadorBase.h"
#include "Dialogos.h"
#include "PacoteDados.h"
#include "PacotesAidf.h"
#include "SmtpLocal.h"
#include "uEnvioEmail.h"
#include "uFuncoes.h"
#include "uResposta.h"
#include "udmPrinc.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

using namespace lumaro;

namespace {

// Measured acceptances per side; the medians are taken over this many samples.
constexpr int kRodadas = 50;
// Iterations run first and left out of every median.
constexpr int kAquecimento = 3;
// Extra requests that nobody accepts, so the list the program re-reads has realistic length.
constexpr int kOutrosPedidos = 100;   // the list the operator is looking at
// Compared against the ratio only to print "ok" or the warning; it does not affect the exit code.
constexpr double kMeta = 1.3;

// The operator agrees to accept, wants no observation and no printing.
class DialogosDoOperador : public Dialogos
{
public:
    // Answers Yes only to the question starting with the finalize text; every other message gets
    // its default button.
    Botao mostrar(const Mensagem &m) override
    {
        return m.texto.startsWith(QStringLiteral("Você realmente quer finalizar")) ? Sim : m.padrao;
    }
    QStringList abrirArquivos(const EscolhaArquivo &) override { return {}; }
    QString salvarArquivo(const EscolhaArquivo &) override { return {}; }
};

void prepararBase(TdmPrinc &dm, int porta, int pedidos)
{
    dm.executarGeral(QStringLiteral("insert into CIDADE values (1, 'Campinas', 'SP')"));
    dm.executarGeral(QStringLiteral("insert into BAIRRO values (1, 'Centro')"));
    dm.executarGeral(QStringLiteral(
        "insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, TELEFONE, "
        "EMAIL) values (1, 'Gráfica Exemplo Ltda', '12345678000195', 'Rua A, 1', 1, 1, '1', 'g@x.com.br')"));
    dm.executarGeral(
        QStringLiteral("insert into PARAMETRO_SISTEMA (ID_PARAMETRO, EMAIL_ENVIO, SERVIDOR_SMTP, LOGIN_EMAIL_ENVIO, "
                       "SENHA_EMAIL_ENVIO, PORTA_PARA_SMTP, OUTLOOK) values (1, ?, '127.0.0.1', ?, ?, ?, 'N')"),
        {bench::kUsuarioSmtp, bench::kUsuarioSmtp, CodificarSenha(bench::kSenhaSmtp), porta});
    dm.executarGeral(QStringLiteral("insert into PREFEITURA (ID_PREFEITURA, CNPJ, NOME, EMAIL) values "
                                    "(1, '46395000000139', 'Prefeitura de Campinas', 'tributos@campinas.sp.gov.br')"));
    dm.executarGeral(QStringLiteral("insert into EMPRESA (ID_EMPRESA, CNPJ_CPF, RAZAO_SOCIAL, EMAIL) values "
                                    "(1, '11222333000181', 'Alfa Ltda', 'contato@alfa.com.br')"));
    // With 53 operations this inserts 2 * 53 + 100 = 206 requests.
    for (int n = 1; n <= pedidos; ++n)
        dm.executarGeral(
            QStringLiteral("insert into SOLIC_AIDF (NUMERO_AIDF_PREF, ID_PREFEITURA, ID_RESPONSAVEL, ID_SOLICITANTE, "
                           "ID_GRAFICA, MODELO_NF, TIPO_NF, NUME_INICIAL, NUME_FINAL, STATUS, ID_SOLIC_AIDF_EMISSOR) "
                           "values (?, 1, 1, 1, 1, 'Nota Fiscal', 'Bloco', 1, 500, '2', ?)"),
            {n, 7000 + n});
}

// The raw parts of one acceptance of request n.
void partesCruas(TdmPrinc &dm, const QString &pasta, int porta, int n)
{
    // One timestamp feeds both the UPDATE and the package's FINALIZADAEM.
    const QDateTime agora = QDateTime::currentDateTime();
    dm.iniciarTransacao();
    dm.executarGeral(
        QStringLiteral("update SOLIC_AIDF set STATUS = '5', DATA_HORA_FINALIZA = ? where NUMERO_AIDF_PREF = ? and "
                       "ID_PREFEITURA = 1"),
        {agora, n});
    dm.confirmarTransacao();

    const QString numero = CompletarZeros(QString::number(n), 9);
    // Aidfs/Retorno must already exist; executar creates it before any acceptance runs.
    const QString caminho = pasta + QStringLiteral("/Aidfs/Retorno/") + numero + QStringLiteral("GrafRe");
    PacoteDados p = PacotesAidf::novoRetorno();
    p.adicionarRegistro();
    p.definirValor(QStringLiteral("NUMERO_AIDF"), n);
    p.definirValor(QStringLiteral("CNPJ_PREF"), QStringLiteral("46395000000139"));
    p.definirValor(QStringLiteral("CNPJ_RESP"), QStringLiteral("11222333000181"));
    p.definirValor(QStringLiteral("CNPJ_SOLI"), QStringLiteral("11222333000181"));
    p.definirValor(QStringLiteral("FINALIZADAEM"), agora);
    p.definirValor(QStringLiteral("ID_SOLI_AIDF_EMISSOR"), 7000 + n);
    p.definirValor(QStringLiteral("STATUS"), QStringLiteral("5"));
    // The package is written as .Aidf, packed into .Graf and then removed, so only the archive
    // stays and becomes the e-mail attachment.
    p.gravarArquivo(caminho + QStringLiteral(".Aidf"));
    ArquivoZip::adicionarArquivo(caminho + QStringLiteral(".Graf"), caminho + QStringLiteral(".Aidf"));
    QFile::remove(caminho + QStringLiteral(".Aidf"));

    MensagemEmail m;
    m.assunto = QStringLiteral(
        "Aceitação/Finalização de Autorização de Impressão de Documentos Fiscais. Gráfica Gráfica Exemplo Ltda");
    m.remetente = bench::kUsuarioSmtp;
    m.linhasHtml =
        CorpoEmailResposta(true, numero, QStringLiteral("Alfa Ltda"), QStringLiteral("Gráfica Exemplo Ltda"));
    m.textoSimples = QStringLiteral("O arquivo com a A.I.D.F. é o outro arquivo anexo a este.");
    m.anexo = caminho + QStringLiteral(".Graf");
    // One send per recipient, each asking for a read receipt from that same recipient, so every
    // call adds two messages on the server.
    for (const QString &para : {QStringLiteral("tributos@campinas.sp.gov.br"), QStringLiteral("contato@alfa.com.br")}) {
        m.destinatarios = QStringList{para};
        m.confirmacaoLeitura = m.destinatarios;
        bench::enviarComLibcurl(m, porta);
    }
}

// Takes a copy so the callers' samples stay in order. For an odd count it returns the middle
// value; for an even count, the mean of the two middle ones, e.g. {1, 3, 5, 7} gives 4.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int executar()
{
    QTemporaryDir pasta;
    QDir().mkpath(pasta.path() + QStringLiteral("/Aidfs/Retorno"));
    const QString banco = pasta.path() + QStringLiteral("/Dados.fdb");
    criarBase(banco);
    bench::ServidorSmtpLocal servidor;
    DialogosDoOperador dialogos;
    // Reset at the end of executar; an exception thrown in between leaves it set until main
    // returns.
    definirDialogos(&dialogos);

    TdmPrinc dm;
    dm.banco = banco;
    dm.conectar();
    // 3 + 50 = 53 iterations, each accepting one request through the program and another through
    // the raw parts.
    const int operacoes = kAquecimento + kRodadas;
    // Requests 1..operacoes are accepted by the program, the next ones by the raw parts.
    prepararBase(dm, servidor.porta(), 2 * operacoes + kOutrosPedidos);
    dm.cdsGraf.abrir();
    dm.cdsSoliGera.abrir();

    ContextoResposta c;
    c.pastaPrograma = pasta.path();
    ContextoEmail email;
    // The program's sends go through EnviarEmail with this database and one ContextoEmail shared
    // by every acceptance.
    c.enviarEmail = [&dm, &email](const QString &para, const QString &assunto, const QString &status,
                                  const QStringList &corpo, const QString &anexo) {
        return EnviarEmail(dm, email, para, assunto, status, corpo, anexo);
    };

    std::vector<double> programa, cru, lista;
    for (int i = 1; i <= operacoes; ++i) {
        // A missing request throws, which main turns into a message on stderr and exit code 1.
        if (!dm.cdsSoliGera.localizar(QStringLiteral("NUMERO_AIDF_PREF"), {i}))
            throw std::runtime_error("pedido não encontrado na lista");
        QElapsedTimer t;
        t.start();
        if (!FinalizarAIDF(dm, c))
            throw std::runtime_error("a aceitação não chegou ao fim");
        const double a = t.nsecsElapsed() / 1e6;
        t.restart();
        // The raw parts use request operacoes + i, e.g. i = 1 uses 54, so the two sides never
        // update the same row.
        partesCruas(dm, pasta.path(), servidor.porta(), operacoes + i);
        const double b = t.nsecsElapsed() / 1e6;
        // The acceptance reads the whole list again, which none of the raw parts does.
        t.restart();
        // Timed on its own, outside both `a` and `b`, so it can be subtracted from the program's
        // figure afterwards.
        dm.cdsSoliGera.atualizar();
        const double l = t.nsecsElapsed() / 1e6;
        if (i > kAquecimento) {
            programa.push_back(a);
            cru.push_back(b);
            lista.push_back(l);
        }
    }
    // Four messages per iteration, warm-up included: two from FinalizarAIDF and two from the raw
    // parts, 4 * 53 = 212.
    const int esperadas = 4 * operacoes;
    const int recebidas = int(servidor.tamanhos(esperadas).size());
    const double mp = mediana(programa), mc = mediana(cru), ml = mediana(lista), razao = mp / mc;
    std::printf("aceitação de uma A.I.D.F. de ponta a ponta (%d pedidos na lista, servidor SMTP local)\n",
                2 * operacoes + kOutrosPedidos);
    std::printf("  FinalizarAIDF                               mediana %7.2f ms\n", mp);
    std::printf("  as mesmas partes feitas diretamente         mediana %7.2f ms\n", mc);
    std::printf("  (UPDATE e commit, pacote, dois envios libcurl)\n");
    std::printf("  razão %.2fx (meta: no máximo %.1fx) %s\n", razao, kMeta, razao <= kMeta ? "ok" : "ACIMA DA META");
    std::printf("  releitura da lista de pedidos, sozinha         mediana %7.2f ms\n", ml);
    // Removes the re-read's median from the program's, e.g. mp 30, ml 6 and mc 20 gives (30 − 6) /
    // 20 = 1.2x.
    std::printf("  razão sem a releitura da lista: %.2fx\n", (mp - ml) / mc);
    std::printf("  mensagens recebidas pelo servidor: %d de %d\n", recebidas, esperadas);
    definirDialogos(nullptr);
    // The exit code checks only the message count; a ratio over the goal still returns 0.
    return recebidas == esperadas ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Any std::exception thrown by the run is printed with the tool's name and turned into exit
    // code 1.
    try {
        return executar();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_resposta: %s\n", e.what());
        return 1;
    }
}
