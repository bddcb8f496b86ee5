/*
 * Builds the fixed inputs the receiving benchmarks share. jpeg draws a filled square with one
 * streak of pixels and encodes it in memory. pacote fills the one record of an empty AIDF package,
 * deriving each field it names from the index i, with the two images supplied by the caller.
 * prepararBase creates a database holding the single print shop, neighbourhood and city rows the
 * packages refer to. Nothing here is random, so a given i always yields the same package.
 */
#include "PacotesBench.h"

#include "BancoFirebird.h"
#include "CriadorBase.h"
#include "PacotesAidf.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>

namespace lumaro::bench {

QByteArray jpeg(int lado, unsigned rgb)
{
    QImage i(lado, lado, QImage::Format_RGB32);
    i.fill(QColor::fromRgb(rgb));
    // y = (x * 3) % lado always stays within 0..lado-1, so every setPixel lands on the image; for
    // lado 100 the pixel for x = 40 goes to row 20.
    for (int x = 0; x < lado; ++x)
        i.setPixel(x, (x * 3) % lado, qRgb(x % 256, 80, 160));
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    i.save(&buf, "JPEG", 85);
    return b;
}

PacoteDados pacote(int i, const QByteArray &brasao, const QByteArray &assinatura)
{
    PacoteDados p = PacotesAidf::novoAidf();
    p.adicionarRegistro();
    auto d = [&](const char *campo, const QVariant &v) { p.definirValor(QString::fromLatin1(campo), v); };
    // Example, i = 123: pref is 3, so CNPJ_PREF is 46395000000003 and the city is Cidade 3.
    const int pref = i % 10;
    d("NUMERO_AIDF", 10000 + i);
    d("CNPJ_PREF", QStringLiteral("4639500%1").arg(pref, 7, 10, QLatin1Char('0')));
    d("NOME_PREF", QStringLiteral("Prefeitura Municipal %1").arg(pref));
    d("NOMEDEPART", QStringLiteral("Departamento de Tributos"));
    d("FONE_PREF", QStringLiteral("(11) 3333-4444"));
    d("EMAIL_PREF", QStringLiteral("tributos%1@prefeitura.gov.br").arg(pref));
    d("CIDADE_PREF", QStringLiteral("Cidade %1").arg(pref));
    d("UF_PREF", QStringLiteral("SP"));
    for (const char *x : {"RESP", "SOLI"}) {
        const bool resp = qstrcmp(x, "RESP") == 0;
        // Responsible companies take e in 0..99 and requesting ones 100..249, so the two never
        // share a name or CNPJ; for i = 123 they are Empresa 23 and Empresa 223.
        const int e = resp ? i % 100 : 100 + i % 150;
        auto dx = [&](const char *campo, const QVariant &v) {
            // Field names are built as campo_RESP or campo_SOLI, for example NOME_RESP.
            p.definirValor(QString::fromLatin1(campo) + QLatin1Char('_') + QLatin1String(x), v);
        };
        dx("NOME", QStringLiteral("Empresa %1 Ltda").arg(e));
        dx("CNPJ", QStringLiteral("11%1").arg(e, 12, 10, QLatin1Char('0')));
        dx("ENDERECO", QStringLiteral("Rua %1, %2").arg(e).arg(e * 7));
        dx("BAIRRO", QStringLiteral("Bairro %1").arg(e % 50));
        dx("CIDADE", QStringLiteral("Cidade %1").arg(e % 20));
        dx("UF", QStringLiteral("SP"));
        dx("INS_M", QString::number(1000 + e));
        dx("INS_E", QString::number(110042490000 + e));
        dx("CEP", QStringLiteral("0821%1").arg(e % 10000, 4, 10, QLatin1Char('0')));
        dx("EMAIL", QStringLiteral("empresa%1@exemplo.com.br").arg(e));
        // The phone field is TELEFONE_RESP for the responsible company but FONE_SOLI for the
        // requesting one.
        dx(resp ? "TELEFONE" : "FONE", QStringLiteral("(11) 2222-%1").arg(e % 10000, 4, 10, QLatin1Char('0')));
    }
    d("NOME_GRAF", QStringLiteral("Gráfica"));
    // Same CNPJ as the print shop row that prepararBase inserts.
    d("CNPJ_GRAF", kCnpjGrafica);
    d("MODELO", QStringLiteral("Nota Fiscal de Serviços"));
    d("SERIE", QStringLiteral("A"));
    d("SUB_SERIE", QStringLiteral("1"));
    d("TIPO", QStringLiteral("Bloco"));
    // Each package covers its own 500 numbers: i = 123 gives 61501..62000, directly after i =
    // 122's 61001..61500.
    d("NUME_INICIAL", 1 + i * 500);
    d("NUME_FINAL", 500 + i * 500);
    d("QUANTIDADE", 500);
    d("NUME_VIA", QStringLiteral("3"));
    d("NUMERO_ESTADO", QStringLiteral("SP-%1").arg(i));
    d("EMITIDAEM", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    d("APROVADAEM", QDateTime(QDate(2024, 1, 9), QTime(16, 30, 0)));
    d("OBSERVACAO", QStringLiteral("Observação do pedido %1").arg(i));
    d("BRASAO", brasao);
    d("ID_SOLI_AIDF_EMISSOR", 70000 + i);
    d("USUARIO_APROVA_AIDF", QStringLiteral("Maria Fiscal"));
    d("ASSINATURA", assinatura);
    d("ID_USUARIO_APROV", 42);
    return p;
}

void prepararBase(const QString &banco)
{
    criarBase(banco);
    Conexao c;
    c.abrir(banco, QLatin1String(kUsuarioBanco), QLatin1String(kSenhaBanco));
    // SP_NOVO_ID returns the new key in the first column; both ids are fetched before the GRAFICA
    // insert because that row carries them.
    const QVariant b = c.executar(QStringLiteral("execute procedure SP_NOVO_ID('BAIRRO')")).value(0);
    const QVariant ci = c.executar(QStringLiteral("execute procedure SP_NOVO_ID('CIDADE')")).value(0);
    c.executar(QStringLiteral("insert into BAIRRO (ID_BAIRRO, NOME) values (?, 'Centro')"), {b});
    c.executar(QStringLiteral("insert into CIDADE (ID_CIDADE, NOME, UF) values (?, 'São Paulo', 'SP')"), {ci});
    // ID_GRAFICA is fixed at 1 and the CNPJ is kCnpjGrafica, matching CNPJ_GRAF in every package.
    c.executar(QStringLiteral("insert into GRAFICA (ID_GRAFICA, RAZAO_SOCIAL, CNPJ, ENDERECO, ID_BAIRRO, ID_CIDADE, "
                              "TELEFONE, EMAIL) values (1, 'Gráfica', ?, 'Rua A', ?, ?, '1', 'a@b.c')"),
               {kCnpjGrafica, b, ci});
}

} // namespace lumaro::bench
