/*
 * Lays out the fiscal document authorization page on top of the base report. definirDados takes
 * the request row and the print shop row. preparar derives the coat of arms, the stamp and the
 * zero-filled number from them. The overridden drawing methods then paint the header panel and a
 * single detail band from the rows and those derived values. The drawing methods only read state,
 * so preparar must run after each definirDados; otherwise the page shows the images, stamp and
 * number of the earlier data. Images that fail to decode are left out after a warning.
 */
#include "uqrAutoImprDocuFisc.h"

#include "Dialogos.h"
#include "StatusSolicitacao.h"
#include "TextoValor.h"
#include "uFuncoes.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>

namespace lumaro {

namespace {

const QString TituloDocumento = QStringLiteral("AUTORIZAÇÃO DE IMPRESSÃO DE DOCUMENTOS FISCAIS");
const QString MascaraCep = QStringLiteral("99999-999");
const QString MascaraCnpj = QStringLiteral("99.999.999/9999-99");

// The blobs hold JPEG pictures; anything else counts as damaged, as it would for the JPEG
// class the images were made for.
QImage decodificarJpeg(const QByteArray &dados)
{
    QBuffer buffer;
    buffer.setData(dados);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader leitor(&buffer, "jpeg");
    // Format detection is off both ways, so a blob that is not JPEG fails to read and yields a
    // null image instead of being decoded as some other format.
    leitor.setAutoDetectImageFormat(false);
    leitor.setDecideFormatFromContent(false);
    QImage imagem;
    if (!leitor.read(&imagem))
        return {};
    return imagem;
}

// The layout of one of the three company boxes; positions relative to the box.
struct CaixaEmpresa
{
    // The box rectangle is in the detail band's coordinates; every other field is relative to its
    // top-left corner.
    QRectF caixa;                     // in RLBand3
    // Indexed 0 to 5 by desenharEmpresa, in the order listed.
    qreal topos[6];                   // rows: name, registrations, address, district, city, phone
    // The CEP value has its own top, apart from the city row on which its label sits.
    qreal topoCep;
    qreal esquerdaValor;
    qreal larguraEndereco;
    qreal larguraCidade;
    qreal esquerdaRotuloCep;
    qreal esquerdaCep;
    qreal larguraCep;
};

struct DadosEmpresa
{
    QString nome, cnpj, im, ie, endereco, bairro, cidade, cep, fone, email;
};

} // namespace

TqrAutoImprDocuFisc::TqrAutoImprDocuFisc(QObject *pai) : TqrPadraoQrFortes(pai)
{
    definirTitulo(TituloDocumento);
}

TqrAutoImprDocuFisc::~TqrAutoImprDocuFisc() = default;

void TqrAutoImprDocuFisc::definirDados(const QVariantMap &aidf, const QVariantMap &graf)
{
    m_aidf = aidf;
    m_graf = graf;
    // Marks the derived values as stale until preparar runs on these rows.
    m_preparado = false;
}

QString TqrAutoImprDocuFisc::textoCampo(const QVariant &valor)
{
    return textoDeValor(valor);
}

QString TqrAutoImprDocuFisc::aplicarMascara(const QString &mascara, const QVariant &valor)
{
    const QString texto = textoCampo(valor);
    // An empty value stays empty instead of becoming bare punctuation.
    if (texto.isEmpty())
        return texto;
    QString r;
    qsizetype i = 0;
    // Each 9 in the mask takes the next character of the value, and any other mask character is
    // inserted as is. Examples with 99999-999: "12345678" gives "12345-678". "12345-678" gives the
    // same, with the dash used only once. "12345" stops at the dash and gives "12345".
    // "1234567890" leaves "90" after the mask and gives "12345-67890".
    for (const QChar c : mascara) {
        if (i >= texto.size())
            break;
        if (c == u'9') {
            r += texto.at(i++);
        } else {
            r += c;
            // A value that already carries the punctuation keeps it only once.
            if (texto.at(i) == c)
                ++i;
        }
    }
    return r + texto.mid(i);
}

QString TqrAutoImprDocuFisc::carimboPorStatus(const QVariant &status)
{
    // A null status, and any status other than the three compared here, falls to the last case.
    // Only the aprovada status gets no stamp, and aceita prints as APROVADA.
    const QString s = status.isNull() ? QString() : status.toString();
    if (s == statusSolicitacao::recusada)
        return QStringLiteral("GRÁFICA RECUSOU");
    if (s == statusSolicitacao::aprovada)
        return QString();
    if (s == statusSolicitacao::aceita)
        return QStringLiteral("APROVADA");
    return QStringLiteral("NÃO DEFINIDA");
}

void TqrAutoImprDocuFisc::preparar()
{
    // The images and the stamp first, then the number; both steps read only m_aidf.
    qrFortePadraoBeforePrint();
    RLPanel1BeforePrint();
    m_preparado = true;
}

void TqrAutoImprDocuFisc::qrFortePadraoBeforePrint()
{
    m_brasao = QImage();
    const QVariant brasao = m_aidf.value(QStringLiteral("BRASAO"));
    // A null blob means no coat of arms and no warning. Only a non-null blob that fails to decode
    // warns.
    if (!brasao.isNull()) {
        m_brasao = decodificarJpeg(brasao.toByteArray());
        if (m_brasao.isNull())
            dialogos().aviso(QStringLiteral("Informação"),
                             QStringLiteral("A imagem que contém o brasão está danificado e por "
                                            "isso não será impresso na A.I.D.F."),
                             Icone::Informacao, false);
    }

    // Recomputed on every preparation, so a changed STATUS shows after the next preparar.
    m_carimbo = carimboPorStatus(m_aidf.value(QStringLiteral("STATUS")));

    m_assinatura = QImage();
    const QVariant assinatura = m_aidf.value(QStringLiteral("ASSINATURA"));
    if (!assinatura.isNull()) {
        m_assinatura = decodificarJpeg(assinatura.toByteArray());
        if (m_assinatura.isNull())
            dialogos().aviso(QStringLiteral("Informação"),
                             QStringLiteral("A imagem que contém a assinatura de ") + u'"'
                                 + campo("NOME_DE_QUEM_APROVOU") + u'"'
                                 + QStringLiteral(" está danificado e por isso não será "
                                                  "impresso na A.I.D.F."),
                             Icone::Informacao, false);
    }
}

void TqrAutoImprDocuFisc::RLPanel1BeforePrint()
{
    // Nine digits through CompletarZeros; desenharRLPanel1 prints the result centred under the
    // names.
    m_numero = CompletarZeros(campo("NUMERO_AIDF_PREF"), 9);
}

bool TqrAutoImprDocuFisc::temLinhaAprovador() const
{
    // The line and caption depend on the field being non-null, even when its text is empty.
    return !m_aidf.value(QStringLiteral("NOME_DE_QUEM_APROVOU")).isNull();
}

QRectF TqrAutoImprDocuFisc::areaAssinatura() const
{
    const QSizeF tamanho = m_assinatura.size();
    // The image's own pixel size is used as report units, and its bottom edge sits on the approver
    // line. Example: a 200 × 60 image starts at EsquerdaAssinatura and reaches from
    // TopoLinhaAprovador − 60 down to the line.
    return QRectF(QPointF(EsquerdaAssinatura, TopoLinhaAprovador - tamanho.height()), tamanho);
}

QString TqrAutoImprDocuFisc::campo(const char *nome) const
{
    return textoCampo(m_aidf.value(QString::fromLatin1(nome)));
}

QString TqrAutoImprDocuFisc::campoGraf(const char *nome) const
{
    return textoCampo(m_graf.value(QString::fromLatin1(nome)));
}

void TqrAutoImprDocuFisc::desenharRLPanel1(QPainter &p) const
{
    // The coat of arms is stretched to this rectangle within the panel.
    const QRectF img(9, 32, 102, 98);
    if (!m_brasao.isNull())
        p.drawImage(img, m_brasao);
    // The base panel's title and date print even when there are no request data.
    TqrPadraoQrFortes::desenharRLPanel1(p);
    if (m_aidf.isEmpty())
        return;
    // The names stay centred, clear of the coat of arms and of as much room on the right.
    const qreal margem = img.right() + 6;
    // Example: the image's right edge is 9 + 102 = 111, so margem is 117 and each name gets
    // LarguraBanda − 234, centred; escreverAjustado shrinks a long name until it fits.
    const qreal largura = LarguraBanda - 2 * margem;
    escreverAjustado(p, QRectF(margem, 42, largura, 0), fonteRelatorio(Fonte::Tahoma, 13, true), campo("PREFEITURA"),
                     Qt::AlignHCenter);
    escreverAjustado(p, QRectF(margem, 58, largura, 0), fonteRelatorio(Fonte::Tahoma, 12, true),
                     campo("NOMEDEPARTAMENTO"), Qt::AlignHCenter);
    escreverRotulo(p, QRectF(0, 96, LarguraBanda, 0), fonteRelatorio(Fonte::Tahoma, 16, true), m_numero,
                   Qt::AlignHCenter);
}

void TqrAutoImprDocuFisc::desenharBandas(QPainter &p) const
{
    // The detail band prints once per row of the request; without one there is none.
    if (m_aidf.isEmpty())
        return;
    p.save();
    // The band's origin is the page margin across and TopoDetalhe down; every coordinate inside
    // the band is relative to it.
    p.translate(Margem, TopoDetalhe);
    desenharRLBand3(p);
    p.restore();
}

namespace {

// mmObse: the text wrapped inside a fixed box, each line as tall as its accents and descenders
// need and one unit apart; the lines that do not fit whole are left out.
void escreverMemo(QPainter &p, const QRectF &area, const QFont &fonte, QString texto)
{
    // Every line-break form becomes QChar::LineSeparator, which QTextLayout breaks on. "\r\n" is
    // replaced first so that it becomes one break, not two.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n')
        .replace(u'\n', QChar::LineSeparator);
    if (texto.isEmpty())
        return;
    const AlturaTinta tinta = alturaTinta(fonte);
    QTextLayout layout(texto, fonte, p.device());
    QTextOption opcao(Qt::AlignLeft);
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    layout.beginLayout();
    // Each line takes its ink height plus a 1-unit gap, and a line is created only if it fits
    // whole. Example: with ink 12 above and 4 below in a box 85 tall, lines start at 0, 17, 34, 51
    // and 68. A sixth would start at 85 and end at 101, so the rest of the text is not laid out.
    for (qreal topo = 0; topo + tinta.acima + tinta.abaixo <= area.height(); topo += tinta.acima + tinta.abaixo + 1) {
        QTextLine linha = layout.createLine();
        if (!linha.isValid())
            break;
        linha.setLineWidth(area.width());
        // Puts each line's baseline at the ink ascent below its top, whatever the font's own
        // ascent.
        linha.setPosition(QPointF(0, topo + tinta.acima - linha.ascent()));
    }
    layout.endLayout();
    p.save();
    // Slightly larger than the box, so accents and glyph overhangs at its edges are not cut off.
    p.setClipRect(area.adjusted(-2, -1, 2, 1));
    layout.draw(&p, area.topLeft());
    p.restore();
}

void desenharEmpresa(QPainter &p, const CaixaEmpresa &c, const DadosEmpresa &d)
{
    const QFont rotulo = fonteRelatorio(Fonte::Tahoma, 11, true);
    const QFont valor = fonteRelatorio(Fonte::Tahoma, 11);
    // The row height of the value font, shared by labels and values so both sit on the same rows.
    const qreal h = QFontMetricsF(valor).height();

    p.drawRect(c.caixa);
    p.save();
    p.translate(c.caixa.topLeft());

    auto rotuloEsq = [&](int linha, const QString &t) {
        // Left labels are right-aligned in a column 81 units wide, starting at the box's left
        // edge.
        escreverRotulo(p, QRectF(0, c.topos[linha], 81, h), rotulo, t, Qt::AlignRight, false);
    };
    auto rot = [&](qreal esq, qreal topo, const QString &t) {
        // Zero width with no clipping: the label runs from its left edge as far as it needs.
        escreverRotulo(p, QRectF(esq, topo, 0, h), rotulo, t, Qt::AlignLeft, false);
    };
    auto val = [&](qreal esq, qreal topo, qreal largura, const QString &t) {
        // Values are clipped to their width, so a long one cannot run over the next label.
        escreverRotulo(p, QRectF(esq, topo, largura, h), valor, t, Qt::AlignLeft, true);
    };

    rotuloEsq(0, QStringLiteral("Razão Social"));
    val(c.esquerdaValor, c.topos[0], 441, d.nome);
    rot(530, c.topos[0], QStringLiteral("C.N.P.J."));
    val(576, c.topos[0], 134, d.cnpj);

    rotuloEsq(1, QStringLiteral("Ins. Municipal"));
    val(c.esquerdaValor, c.topos[1], 217, d.im);
    rot(308, c.topos[1], QStringLiteral("Ins. Estadual"));
    val(388, c.topos[1], 217, d.ie);

    rotuloEsq(2, QStringLiteral("Endereço"));
    val(c.esquerdaValor, c.topos[2], c.larguraEndereco, d.endereco);

    rotuloEsq(3, QStringLiteral("Bairro"));
    val(c.esquerdaValor, c.topos[3], c.larguraEndereco, d.bairro);

    rotuloEsq(4, QStringLiteral("Cidade"));
    val(c.esquerdaValor, c.topos[4], c.larguraCidade, d.cidade);
    rot(c.esquerdaRotuloCep, c.topos[4], QStringLiteral("C.E.P."));
    val(c.esquerdaCep, c.topoCep, c.larguraCep, d.cep);

    rotuloEsq(5, QStringLiteral("Telefone"));
    val(c.esquerdaValor, c.topos[5], 161, d.fone);
    rot(252, c.topos[5], QStringLiteral("e-mail"));
    val(292, c.topos[5], 417, d.email);

    p.restore();
}

} // namespace

void TqrAutoImprDocuFisc::desenharRLBand3(QPainter &p) const
{
    // RLAngleLabel1 first, so that everything else prints over it.
    if (!m_carimbo.isEmpty()) {
        p.save();
        // Rotated about the band's centre. The text box is twice the band height wide and centred
        // on that point, and TextDontClip lets a longer stamp spill out of it.
        p.translate(LarguraBanda / 2, AlturaRLBand3 / 2);
        p.rotate(-45);
        p.setPen(QColor(192, 192, 192));
        p.setFont(fonteRelatorio(Fonte::Tahoma, 96, true));
        p.drawText(QRectF(-AlturaRLBand3, -AlturaRLBand3 / 2, 2 * AlturaRLBand3, AlturaRLBand3),
                   Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, m_carimbo);
        p.restore();
    }
    p.setPen(QPen(Qt::black, 1));

    const QFont titulo = fonteRelatorio(Fonte::Tahoma, 13, true);
    const QFont rotulo = fonteRelatorio(Fonte::Tahoma, 11, true);
    const QFont valor = fonteRelatorio(Fonte::Tahoma, 11);
    const qreal h = QFontMetricsF(valor).height();

    escreverRotulo(p, QRectF(3, 14, 0, 0), titulo, QStringLiteral("Estabelecimento Responsável pela Solicitação"));
    // Both companies of the request come from the view's columns ending in _RESP or _SOLI.
    auto daSolicitacao = [this](const QString &sufixo) -> DadosEmpresa {
        // Builds a company from the columns named with the given suffix, such as NOME_RESP or
        // CIDADE_SOLI. The CNPJ comes already formatted from CNPJ_<suffix>_FORM, while the CEP is
        // masked here.
        auto c = [&](const char *coluna) { return textoCampo(m_aidf.value(QLatin1String(coluna) + sufixo)); };
        return {c("NOME_"),   textoCampo(m_aidf.value(QStringLiteral("CNPJ_") + sufixo + QStringLiteral("_FORM"))),
                c("IM_"),     c("IE_"),
                c("ENDE_"),   c("BAIRRO_"),
                c("CIDADE_"), aplicarMascara(MascaraCep, m_aidf.value(QStringLiteral("CEP_") + sufixo)),
                c("FONE_"),   c("EMAIL_")};
    };
    // The initialiser follows CaixaEmpresa's field order: box, six row tops, CEP top, value left,
    // address width, city width, CEP label left, CEP value left, CEP width.
    desenharEmpresa(p, {QRectF(1, 30, 717, 110), {9, 24, 40, 56, 72, 88}, 72, 84, 561, 513, 606, 641, 68},
                    daSolicitacao(QStringLiteral("RESP")));

    escreverRotulo(p, QRectF(2, 150, 0, 0), titulo, QStringLiteral("Estabelecimento Solicitante"));
    desenharEmpresa(p, {QRectF(0, 166, 717, 107), {9, 24, 40, 56, 72, 88}, 73, 84, 569, 513, 606, 641, 68},
                    daSolicitacao(QStringLiteral("SOLI")));

    escreverRotulo(p, QRectF(2, 282, 0, 0), titulo, QStringLiteral("Gráfica"));
    // The print shop comes from the other row, whose CNPJ column is masked here.
    desenharEmpresa(p, {QRectF(0, 298, 717, 110), {11, 24, 40, 56, 72, 90}, 72, 83, 561, 506, 596, 634, 74},
                    {campoGraf("RAZAO_SOCIAL"), aplicarMascara(MascaraCnpj, m_graf.value(QStringLiteral("CNPJ"))),
                     campoGraf("INS_MUNICIPAL"), campoGraf("INS_ESTADUAL"), campoGraf("ENDERECO"), campoGraf("BAIRRO"),
                     campoGraf("CIDADE"), aplicarMascara(MascaraCep, m_graf.value(QStringLiteral("CEP"))),
                     campoGraf("TELEFONE"), campoGraf("EMAIL")});

    // The documents to print.
    escreverRotulo(p, QRectF(2, 417, 0, 0), titulo, QStringLiteral("Documento a ser impresso"));
    {
        const QRectF caixa(0, 433, 717, 94);
        p.drawRect(caixa);
        p.save();
        p.translate(caixa.topLeft());
        auto rot = [&](qreal esq, qreal topo, const QString &t) {
            escreverRotulo(p, QRectF(esq, topo, 0, h), rotulo, t);
        };
        auto val = [&](qreal esq, qreal topo, qreal largura, const char *nome) {
            // Values come from the request row by column name and are clipped to their width.
            escreverRotulo(p, QRectF(esq, topo, largura, h), valor, campo(nome), Qt::AlignLeft, true);
        };
        rot(30, 14, QStringLiteral("Modelo"));
        val(77, 14, 436, "MODELO_NF");
        rot(518, 14, QStringLiteral("Série/Sub-Série"));
        val(614, 14, 35, "SERIE");
        val(652, 14, 35, "SUB_SERIE");
        rot(6, 32, QStringLiteral("Numeração"));
        val(77, 32, 84, "NUME_INICIAL");
        rot(166, 32, QStringLiteral("à"));
        val(181, 32, 84, "NUME_FINAL");
        rot(288, 32, QStringLiteral("Quantidade"));
        val(362, 32, 103, "QUANTIDADE");
        rot(45, 51, QStringLiteral("Tipo"));
        val(77, 51, 436, "TIPO_NF");
        rot(16, 69, QStringLiteral("Num. vias"));
        val(77, 69, 54, "NUME_VIAS");
        p.restore();
    }

    escreverRotulo(p, QRectF(2, 536, 0, 0), titulo, QStringLiteral("Observação feita pela Prefeitura"));
    {
        const QRectF caixa(1, 555, 715, 89);
        p.drawRect(caixa);
        // Inset 3 across and 2 down inside the drawn box; lines that do not fit are dropped.
        escreverMemo(p, caixa.adjusted(3, 2, -3, -2), fonteRelatorio(Fonte::Tahoma, 13), campo("OBSERVACAO_PREF"));
    }

    escreverRotulo(p, QRectF(3, 651, 0, 0), titulo, QStringLiteral("Númeração da A.I.D.F. em Conjunto com Estado"));
    p.drawRect(QRectF(3, 669, 320, 23));
    escreverRotulo(p, QRectF(7, 673, 307, h), valor, campo("NUMERO_ESTADO"), Qt::AlignLeft, true);

    // RLImage1 stands on the approver line.
    if (!m_assinatura.isNull())
        p.drawImage(areaAssinatura(), m_assinatura);

    // Drawn after the signature, so the line and name print over its bottom edge. The signature
    // prints whenever it decoded, even with no approver name; the line and centred name need that
    // name.
    if (temLinhaAprovador()) {
        p.drawLine(QPointF(EsquerdaLinhaAprovador, TopoLinhaAprovador),
                   QPointF(EsquerdaLinhaAprovador + LarguraLinhaAprovador, TopoLinhaAprovador));
        escreverRotulo(p, QRectF(EsquerdaLinhaAprovador, TopoLinhaAprovador + 2, LarguraLinhaAprovador, 0),
                       fonteRelatorio(Fonte::SmallFonts, 9, true), campo("NOME_DE_QUEM_APROVOU"), Qt::AlignHCenter);
    }

    escreverRotulo(p, QRectF(10, 856, 0, 0), rotulo, QStringLiteral("Solicitada em"));
    escreverRotulo(p, QRectF(388, 856, 0, 0), rotulo, QStringLiteral("Aprovada em"));
    // Both dates print as the fields' text, clipped to their boxes.
    escreverRotulo(p, QRectF(10, 870, 312, h), valor, campo("DATA_HORA_CADASTRO"), Qt::AlignLeft, true);
    escreverRotulo(p, QRectF(387, 870, 292, h), valor, campo("DATA_HORA_APROV_REPROV"), Qt::AlignLeft, true);
}

} // namespace lumaro
