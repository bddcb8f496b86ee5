/*
 * Shared base of the reports. It resolves the report fonts once, with fallbacks when Tahoma or
 * Verdana is missing, and provides text helpers that draw in report units. It draws one page
 * through three virtual steps, which subclasses override: the header panel, the bands and the
 * footer band. The same desenharPagina output goes to a screen pixmap, a raster image, a PDF built
 * in memory and saved in one step, or a printer. Each caller passes the page rectangle in its
 * device's pixels, and the drawing scales to fit that width; output errors are thrown as Erro.
 */
#include "uqrPadraoForte.h"

#include "Erros.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>

namespace lumaro {

namespace {

// fonts-wine ships a metric-compatible Tahoma in a folder fontconfig does not scan.
const char *const PastaFontesWine = "/usr/share/wine/fonts";

struct Familias
{
    QString tahoma;
    QString verdana;
    QString small;
    bool tahomaNegritoFalso = false;
};

// wine's Tahoma Bold has the regular outlines on bold widths: it prints thin, spaced-out letters.
bool ehNegritoDoWine(const QString &familia)
{
    // A 20-pixel bold face is enough to load the font's tables.
    QFont f(familia);
    f.setBold(true);
    f.setPixelSize(20);
    const QByteArray nomes = QRawFont::fromFont(f).fontTable("name");
    return nomes.contains("Wine") || nomes.contains(QByteArray("\0W\0i\0n\0e", 8));
}

const Familias &familias()
{
    // A function-local static is built once, on first use, and the language makes that
    // initialisation thread-safe.
    static const Familias f = [] {
        Familias r;
        QStringList existentes = QFontDatabase::families();
        // The wine folder is tried only when no Tahoma is installed. A file missing there is not
        // an error, and the family list is read again afterwards.
        if (!existentes.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
            for (const char *arq : {"tahoma.ttf", "tahomabd.ttf"})
                QFontDatabase::addApplicationFont(QString::fromLatin1(PastaFontesWine) + u'/'
                                                  + QString::fromLatin1(arq));
            existentes = QFontDatabase::families();
        }
        // Stands in for Tahoma or Verdana, whichever is absent.
        const QString reserva = QStringLiteral("DejaVu Sans");
        const bool temTahoma = existentes.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
        r.tahoma = temTahoma ? QStringLiteral("Tahoma") : reserva;
        // Checked only when a Tahoma was found, whichever folder it came from.
        r.tahomaNegritoFalso = temTahoma && ehNegritoDoWine(r.tahoma);
        r.verdana =
            existentes.contains(QStringLiteral("Verdana"), Qt::CaseInsensitive) ? QStringLiteral("Verdana") : reserva;
        // Small Fonts is a bitmap face that a PDF cannot scale; Tahoma is its nearest outline
        // relative.
        r.small = r.tahoma;
        return r;
    }();
    return f;
}

} // namespace

QString familiaFonte(Fonte fonte)
{
    const Familias &f = familias();
    switch (fonte) {
    case Fonte::Tahoma:
        return f.tahoma;
    case Fonte::Verdana:
        return f.verdana;
    case Fonte::SmallFonts:
        return f.small;
    }
    // Reached only with a value outside the enumeration.
    return f.tahoma;
}

QFont fonteRelatorio(Fonte fonte, qreal altura, bool negrito)
{
    QFont f(familiaFonte(fonte));
    // Pixel sizes rather than points, so a size in report units is the same on every device; 11.6
    // rounds to 12.
    f.setPixelSize(qRound(altura));
    f.setBold(negrito);
    // A regular face made bold by the font engine looks right where wine's bold face does not.
    if (negrito && familias().tahomaNegritoFalso && f.family() == familias().tahoma)
        f.setStyleName(QStringLiteral("Regular"));
    // Without shaping there are no ligatures, so a PDF reader finds the words as typed;
    // without hinting, widths do not depend on the device's resolution.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

TqrPadraoQrFortes::TqrPadraoQrFortes(QObject *pai) : QObject(pai) {}

TqrPadraoQrFortes::~TqrPadraoQrFortes() = default;

QDate TqrPadraoQrFortes::dataImpressao() const
{
    // An unset print date means today, read again at each call.
    return m_dataImpressao.isValid() ? m_dataImpressao : QDate::currentDate();
}

QString TqrPadraoQrFortes::dataPorExtenso(const QDate &data)
{
    static const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    // Weekday, day, month name and year, in Brazilian Portuguese.
    return ptBR.toString(data, QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"));
}

QString TqrPadraoQrFortes::completarExtensaoPdf(const QString &nome)
{
    // Examples: "" stays empty, "aidf." gives "aidf.pdf", "aidf" gives "aidf.pdf", and "aidf.txt"
    // is kept as typed.
    if (nome.isEmpty())
        return nome;
    if (nome.endsWith(u'.'))
        return nome + QStringLiteral("pdf");
    if (QFileInfo(nome).suffix().isEmpty())
        return nome + QStringLiteral(".pdf");
    return nome;
}

void escreverRotulo(QPainter &p, const QRectF &area, const QFont &fonte, const QString &texto,
                    Qt::Alignment alinhamento, bool recortar)
{
    // Empty text draws nothing and leaves the painter's font as it was.
    if (texto.isEmpty())
        return;
    QRectF r = area;
    // A zero height means one line of this font.
    if (r.height() <= 0)
        r.setHeight(QFontMetricsF(fonte).height());
    p.setFont(fonte);
    // Always single lines aligned to the top. With recortar false the text may run past a box of
    // zero width, which is how labels are given only a left or centre point.
    int flags = int(alinhamento) | Qt::AlignTop | Qt::TextSingleLine;
    if (!recortar)
        flags |= Qt::TextDontClip;
    p.drawText(r, flags, texto);
}

void escreverAjustado(QPainter &p, const QRectF &area, const QFont &fonte, const QString &texto,
                      Qt::Alignment alinhamento)
{
    QFont f = fonte;
    // Shrinks one pixel at a time until the text fits the width or the size reaches 1. The font
    // must have a pixel size: for a point-sized font pixelSize() is −1 and the loop would not run.
    while (f.pixelSize() > 1 && QFontMetricsF(f).horizontalAdvance(texto) > area.width())
        f.setPixelSize(f.pixelSize() - 1);
    escreverRotulo(p, area, f, texto, alinhamento);
}

AlturaTinta alturaTinta(const QFont &fonte)
{
    const QFontMetricsF fm(fonte);
    // Accented capitals and descender letters measure how far real glyphs reach past the font's
    // ascent and descent; the larger value of each pair is kept.
    const QRectF maiusculas = fm.tightBoundingRect(QStringLiteral("ÁÂÃÉÊÍÓÔÕÚÇ"));
    const QRectF descendentes = fm.tightBoundingRect(QStringLiteral("gjpqyÇ"));
    return {qMax(fm.ascent(), -maiusculas.top()), qMax(fm.descent(), descendentes.bottom())};
}

void TqrPadraoQrFortes::desenharPagina(QPainter &p, const QRectF &pagina) const
{
    p.save();
    p.translate(pagina.topLeft());
    // One factor for both axes, taken from the width alone, so the page keeps its proportions.
    const qreal escala = pagina.width() / LarguraPagina;
    p.scale(escala, escala);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);

    // RLBand1 and its panel.
    p.save();
    p.translate(Margem, Margem + TopoRLPanel1);
    // Later steps draw over earlier ones: panel, then bands, then footer.
    desenharRLPanel1(p);
    p.restore();

    desenharBandas(p);
    desenharRLBand2(p);
    p.restore();
}

void TqrPadraoQrFortes::desenharRLPanel1(QPainter &p) const
{
    escreverRotulo(p, QRectF(0, 7, LarguraBanda, 0), fonteRelatorio(Fonte::Verdana, 16, true), m_titulo,
                   Qt::AlignHCenter);
    escreverRotulo(p, QRectF(LarguraBanda - 202, 120, 202, 0), fonteRelatorio(Fonte::Verdana, 11),
                   dataPorExtenso(dataImpressao()), Qt::AlignRight);
}

// The base report has no bands.
void TqrPadraoQrFortes::desenharBandas(QPainter &) const {}

void TqrPadraoQrFortes::desenharRLBand2(QPainter &p) const
{
    p.save();
    p.translate(Margem, TopoRLBand2);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawLine(QPointF(0, 0), QPointF(LarguraBanda, 0));
    p.setPen(QPen(Qt::black, 1));
    const QFont f = fonteRelatorio(Fonte::Verdana, 11);
    escreverRotulo(p, QRectF(0, 2, LarguraBanda / 2, 0), f, QStringLiteral("N.O.R.V.E.L."));
    // One page per document.
    escreverRotulo(p, QRectF(LarguraBanda / 2, 2, LarguraBanda / 2, 0), f, QStringLiteral("Pag.: 1"), Qt::AlignRight);
    p.restore();
}

QImage TqrPadraoQrFortes::renderizarImagem(qreal pontosPorPolegada) const
{
    // Report units are taken as 96 per inch. At 300 dpi the scale is 3.125 and the image is
    // stamped with 11811 dots per metre.
    const qreal escala = pontosPorPolegada / 96.0;
    QImage img(qRound(LarguraPagina * escala), qRound(AlturaPagina * escala), QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(pontosPorPolegada / 0.0254));
    img.setDotsPerMeterY(qRound(pontosPorPolegada / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    desenharPagina(p, QRectF(0, 0, img.width(), img.height()));
    p.end();
    return img;
}

namespace {

// A4 in device pixels: the report's 794 x 1123 units mapped at true size.
QRectF paginaA4(int resolucao)
{
    // Example: at 600 dpi this is about 4960.6 × 7015.7 device pixels.
    return QRectF(0, 0, 210.0 / 25.4 * resolucao, 297.0 / 25.4 * resolucao);
}

} // namespace

void TqrPadraoQrFortes::salvarPdf(const QString &caminho) const
{
    const QString absoluto = QFileInfo(caminho).absoluteFilePath();
    // The PDF engine does not report write errors: the document is made in memory and written in
    // one step that does, and a file of that name is replaced only by a whole one.
    QSaveFile arquivo(caminho);
    // Throwing before commit leaves any existing file untouched, because an uncommitted QSaveFile
    // discards what was written to it.
    if (!arquivo.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Não é possível criar o arquivo \"%1\".").arg(absoluto));
    QBuffer documento;
    documento.open(QIODevice::WriteOnly);
    {
        // The writer lives only inside this block, so the PDF is finished in the buffer before its
        // bytes are copied.
        QPdfWriter pdf(&documento);
        pdf.setResolution(600);
        // No margins, so the page's own Margem is the only one.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        pdf.setTitle(m_titulo);
        pdf.setCreator(QStringLiteral("Lumaro"));
        QPainter p;
        if (!p.begin(&pdf))
            throw Erro(QStringLiteral("Não é possível criar o arquivo \"%1\".").arg(absoluto));
        desenharPagina(p, paginaA4(pdf.resolution()));
        p.end();
    }
    // A short write and a failed commit both report the save file's error text.
    if (arquivo.write(documento.data()) != documento.data().size() || !arquivo.commit())
        throw Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(absoluto, arquivo.errorString()));
}

void TqrPadraoQrFortes::imprimir(QPrinter &impressora) const
{
    // The page has its own margins; the printer's would shift it.
    impressora.setFullPage(true);
    // A job name set by the caller, such as the request number, wins over the title.
    if (impressora.docName().isEmpty())
        impressora.setDocName(m_titulo);
    QPainter p;
    // When printing to a file there may be no printer name, so the message names the output file
    // instead.
    if (!p.begin(&impressora))
        throw Erro(
            QStringLiteral("Não foi possível iniciar a impressão em \"%1\".")
                .arg(impressora.printerName().isEmpty() ? impressora.outputFileName() : impressora.printerName()));
    desenharPagina(p, paginaA4(impressora.resolution()));
    p.end();
}

} // namespace lumaro
