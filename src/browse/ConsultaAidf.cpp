/*
 * Holds the request list's rules that need no screen. A static table of the grid's columns feeds
 * the dataset's field definitions. montarSqlConsulta turns only the active page's criteria into a
 * where clause after the view's select. corStatus and the legend share one colour table.
 * OrdenacaoGrade handles a title click by re-indexing, then reloading or opening the dataset, and
 * it keeps the column colours. The record helpers copy the current row into maps keyed by
 * uppercase field name. inicioDeValor lets the incremental search wait while the typed text could
 * still become a value of the field's type.
 */
#include "ConsultaAidf.h"

#include "ConjuntoDados.h"
#include "Erros.h"
#include "PaginaConsulta.h"
#include "StatusSolicitacao.h"
#include "uFuncoes.h"

#include <QRegularExpression>

namespace lumaro {

const QList<ColunaGrade> &colunasGrade()
{
    static const QList<ColunaGrade> c = {
        {"NUMERO_AIDF_PREF", "Número A.I.D.F.", 15, true},
        {"NUMERO_ESTADO", "Numero do Conj. Estado", 30, true},
        {"PREFEITURA", "Prefeitura", 40, false},
        {"MODELO_NF", "Modelo do Impresso", 40, false},
        {"SERIE", "Série", 8, true},
        {"SUB_SERIE", "Sub-Série", 8, true},
        {"NUME_VIAS", "Número de Vias", 8, true},
        {"NUME_INICIAL", "Número Inicial", 10, true},
        {"NUME_FINAL", "Número Final", 10, true},
        {"TIPO_NF", "Tipo da N.F.", 20, false},
        {"QUANTIDADE", "Quantidade", 10, true},
        {"DATA_HORA_CADASTRO", "Solicitada em", 25, true},
        {"DATA_HORA_APROV_REPROV", "Aprovada pela Prefeitura em", 25, true},
        {"DATA_HORA_FINALIZA", "Aceita/Finalizada pela Gráfica em", 25, true},
        {"NOME_RESP", "Responsável", 40, false},
        {"CNPJ_RESP_FORM", "C.N.P.J. Responsável", 11, true},
        {"IE_RESP", "Ins. Estadual Resp.", 15, true},
        {"IM_RESP", "Ins. Municipal Resp.", 15, true},
        {"ENDE_RESP", "Endereço Responsável", 30, false},
        {"BAIRRO_RESP", "Bairro Responsável", 35, false},
        {"CIDADE_RESP", "Cidade Responsável", 30, false},
        {"UF_RESP", "U.F. Resp.", 8, false},
        {"CEP_RESP", "CEP Resp.", 10, true},
        {"FONE_RESP", "Fone Resp.", 15, true},
        {"EMAIL_RESP", "e-Mail Responsável", 40, false},
        {"NOME_SOLI", "Solicitante", 40, false},
        {"CNPJ_SOLI_FORM", "C.N.P.J. Solicitante", 11, true},
        {"IE_SOLI", "Ins. Estadual Soli.", 15, true},
        {"IM_SOLI", "Ins. Municipal Soli.", 15, true},
        {"ENDE_SOLI", "Endereço Solicitante", 30, false},
        {"CIDADE_SOLI", "Cidade Solicitante", 30, false},
        {"UF_SOLI", "U.F. Soli.", 8, false},
        {"BAIRRO_SOLI", "Bairro Solicitante", 35, false},
        {"CEP_SOLI", "CEP Soli.", 10, true},
        {"FONE_SOLI", "Fone Solicitante", 15, true},
        {"EMAIL_SOLI", "e-Mail Solicitante", 40, false},
        {"OBSERVACAO_PREF", "Observação feita pela Prefeitura", 60, false},
        {"OBSERVACAO_GRAF", "Observação feita pela Gráfica", 60, false},
        {"NOME_DE_QUEM_APROVOU", "Aprovador", 50, false},
    };
    return c;
}

void definirCamposSolicitacoes(ConjuntoDados &ds)
{
    for (const ColunaGrade &c : colunasGrade()) {
        // Field names are Latin-1 text, while titles are read as UTF-8 because they carry accented
        // letters. Alignment is centred when the flag is set and left otherwise.
        DefinicaoCampo &d = ds.definicao(QString::fromLatin1(c.campo));
        d.rotulo = QString::fromUtf8(c.titulo);
        d.larguraExibicao = c.largura;
        d.alinhamento = c.centralizada ? Qt::Alignment(Qt::AlignHCenter) : Qt::Alignment(Qt::AlignLeft);
    }
}

QString montarSqlConsulta(const CriteriosConsulta &c)
{
    QString condicao = QStringLiteral("where");
    auto acrescentar = [&](const QString &cond) { condicao += u' ' + cond + QStringLiteral(" and "); };
    auto data = [&](const char *coluna, const std::optional<QDate> &d) {
        if (d && d->isValid())
            acrescentar(QStringLiteral("cast(%1 as date) = %2")
                            .arg(QLatin1String(coluna), EntreAspas(d->toString(QStringLiteral("MM/dd/yyyy")))));
    };
    switch (c.pagina) {
    case paginaConsulta::respSolicitante:
        // The CNPJ goes in quoted: the column is text, and the value came from the database.
        if (c.cnpjResp)
            acrescentar(QStringLiteral("CNPJ_RESP = ") + EntreAspas(*c.cnpjResp));
        if (c.cnpjSoli)
            acrescentar(QStringLiteral("CNPJ_SOLI = ") + EntreAspas(*c.cnpjSoli));
        break;
    case paginaConsulta::datas:
        data("DATA_HORA_CADASTRO", c.dataCadastro);
        data("DATA_HORA_APROV_REPROV", c.dataAprovacao);
        data("DATA_HORA_FINALIZA", c.dataAceite);
        break;
    case paginaConsulta::prefeitura:
        if (c.idPrefeitura)
            acrescentar(QStringLiteral("ID_PREFEITURA = %1").arg(*c.idPrefeitura));
        break;
    default:
        break;
    }
    // Every condition ends with " and ", which is 5 characters, and chop(5) removes the last one.
    // With no condition it removes "where", also 5 characters, leaving only the select. For
    // example, prefeitura 7 becomes "where ID_PREFEITURA = 7".
    condicao.chop(5);
    return kSqlListaSolicitacoes + condicao;
}

QColor corStatus(const QVariant &status)
{
    if (status.isNull())
        return cores::preto;
    // Read as a number, as the grid always has: " 2" and "02" are green too.
    bool ok = false;
    // Text that is not a number fails toInt and leaves s empty, which matches no status, so the
    // colour is black. " 2" trims to 2, "02" parses to 2, and QString::number turns both into "2".
    const int n = status.toString().trimmed().toInt(&ok);
    const QString s = ok ? QString::number(n) : QString();
    if (s == statusSolicitacao::aprovada)
        return cores::verde;
    if (s == statusSolicitacao::recusada)
        return cores::vermelho;
    if (s == statusSolicitacao::aceita)
        return cores::marinho;
    return cores::preto;
}

const QList<ItemLegenda> &itensLegenda()
{
    static const QList<ItemLegenda> itens = {
        {QStringLiteral("LEGENDAS"), cores::branco},
        {QStringLiteral("Aprovada pela prefeitura e enviada para gráfica"), cores::verde},
        {QStringLiteral("Gráfica recusou o pedido"), cores::vermelho},
        {QStringLiteral("Gráfica Aceitou/finalizou"), cores::marinho},
        {QStringLiteral("Não definido"), cores::preto},
    };
    return itens;
}

QColor fundoLegenda(const QColor &corItem)
{
    // Only the white heading item sits on navy; every other item sits on the light legend grey.
    return corItem == cores::branco ? cores::marinho : cores::fundoLegenda;
}

bool OrdenacaoGrade::clicarTitulo(ConjuntoDados &ds, int coluna, const QString &campo, const QString &titulo)
{
    // A blob field returns false before the index is touched, so the list keeps its current order.
    if (!campo.isEmpty()) {
        const Campo *f = ds.acharCampo(campo);
        if (f && f->ehBlob())
            return false;
        ds.definirCamposIndice(campo);
    }
    if (ds.ativo()) {
        ds.atualizar();
        // If the clicked column is the highlighted one, all colours stay. Otherwise every column
        // goes back to white. A column outside the vector counts as not highlighted.
        const bool destacada = coluna >= 0 && size_t(coluna) < cores.size() && cores[size_t(coluna)] == cores::destaque;
        if (!destacada)
            std::fill(cores.begin(), cores.end(), cores::branco);
    } else {
        // On the first open only column 0 is highlighted and titles become centred; the other
        // colours stay as they were.
        ds.abrir();
        if (!cores.empty())
            cores[0] = cores::destaque;
        titulosCentralizados = true;
    }
    rotulo = titulo;
    return true;
}

QVariantMap registroAtual(const ConjuntoDados &ds)
{
    QVariantMap m;
    // An inactive or empty dataset gives an empty map, not a map of nulls.
    if (!ds.ativo() || ds.vazio())
        return m;
    for (const Campo *c : ds.campos())
        m.insert(c->nome.toUpper(), c->valor());
    return m;
}

QVariantMap dadosGrafica(const ConjuntoDados &cdsGraf)
{
    QVariantMap m;
    if (!cdsGraf.ativo() || cdsGraf.vazio())
        return m;
    // A field that cdsGraf lacks is left out of the map, not inserted as null.
    for (const char *n : {"RAZAO_SOCIAL", "CNPJ", "INS_MUNICIPAL", "INS_ESTADUAL", "ENDERECO", "BAIRRO", "CIDADE", "UF",
                          "CEP", "TELEFONE", "EMAIL"}) {
        const QString nome = QString::fromLatin1(n);
        if (const Campo *c = cdsGraf.acharCampo(nome))
            m.insert(nome, c->valor());
    }
    return m;
}

namespace {

// A shorter start of a form: a digit where the form has "0", its other characters as they are.
bool inicioDaForma(QStringView texto, QStringView forma)
{
    // A text as long as the form, or longer, is never just a start; whether it is a value is left
    // to the converter.
    if (texto.size() >= forma.size())
        return false;
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (forma[i] == u'0' ? !texto[i].isDigit() : texto[i] != forma[i])
            return false;
    return true;
}

} // namespace

bool inicioDeValor(const Campo &campo, const QString &texto)
{
    const QString t = texto.trimmed();
    try {
        // A text the field already accepts is a whole value, so the search need not wait.
        campo.converter(t);
        return false;
    } catch (const Erro &) {}
    // The forms the data layer reads dates and times in; a timestamp may stop after the date
    // or after the minutes.
    static const QRegularExpression sinal(QStringLiteral("^[+-]?$"));
    static const QRegularExpression sinalEVirgula(QStringLiteral("^[+-]?[.,]?$"));
    switch (campo.tipo) {
    case TipoColuna::Inteiro:
    case TipoColuna::Pequeno:
    case TipoColuna::Grande:
        return sinal.match(t).hasMatch();
    case TipoColuna::Decimal:
    case TipoColuna::Real:
        return sinalEVirgula.match(t).hasMatch();
    case TipoColuna::Data:
        return inicioDaForma(t, u"00/00/0000");
    case TipoColuna::Hora:
        // A rejected time of length 5, the hours-and-minutes shape, answers false instead of
        // waiting for more.
        return inicioDaForma(t, u"00:00:00") && t.size() != 5;
    case TipoColuna::DataHora:
        // A rejected timestamp of length 10 (date only) or 16 (up to the minutes) answers false.
        // "31/02", of length 5, fits the form and answers true.
        return inicioDaForma(t, u"00/00/0000 00:00:00") && t.size() != 10 && t.size() != 16;
    default:
        return false;
    }
}

QString textoEmUmaLinha(const QString &texto)
{
    QString t = texto;
    // CRLF is replaced first, so one Windows line break becomes one space rather than two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    return t;
}

} // namespace lumaro
