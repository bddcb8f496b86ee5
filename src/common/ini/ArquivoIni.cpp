/*
 * Keeps the file as raw byte lines, each with its own line break, decoding a line only when it is
 * looked at; every lookup scans those lines again. The code page is guessed once at load and may
 * widen when a write needs it. A write edits a copy of the lines, encodes only the new bytes, and
 * the copy replaces the stored lines only after the whole file was saved.
 */
#include "ArquivoIni.h"

#include "Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lumaro {

namespace {

// When the file starts with this mark, it is kept in m_bom and written back in front of the lines.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

bool soAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<QString> secaoDaLinha(const QString &linha)
{
    const QString t = linha.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype fecha = t.indexOf(u']');
    // A header without "]" takes the rest of the line as its name, so "[GERAL" names GERAL.
    return t.mid(1, fecha < 0 ? -1 : fecha - 1).trimmed();
}

std::optional<QString> chaveDaLinha(const QString &linha)
{
    // The first "=" splits, so "a=b=c" is key "a" with value "b=c".
    const qsizetype igual = linha.indexOf(u'=');
    if (igual < 0)
        return std::nullopt;
    return linha.left(igual).trimmed();
}

bool mesmoNome(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ArquivoIni::ArquivoIni(const QString &caminho) : m_caminho(caminho)
{
    QFile f(caminho);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        // Writing would replace what could not be read.
        m_ilegivel = true;
        m_erro = f.errorString();
        return;
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(kBom)) {
        m_bom = kBom;
        bytes.remove(0, kBom.size());
    }
    // A BOM means UTF-8; bytes below 0x80 only leave the file Ascii; otherwise bytes that form
    // valid UTF-8 are read as UTF-8 and anything else as Windows-1252.
    if (!m_bom.isEmpty())
        m_codificacao = Codificacao::Utf8;
    else if (!soAscii(bytes))
        m_codificacao = ehUtf8Valido(bytes) ? Codificacao::Utf8 : Codificacao::Win1252;

    qsizetype inicio = 0;
    while (inicio < bytes.size()) {
        // Only "\n" ends a line, so a lone "\r" stays inside it; a final "\n" leaves no empty line
        // after it, since the loop stops at the end of the bytes.
        const qsizetype fim = bytes.indexOf('\n', inicio);
        Linha l;
        if (fim < 0) {
            l.conteudo = bytes.mid(inicio);
            inicio = bytes.size();
        } else {
            l.conteudo = bytes.mid(inicio, fim - inicio);
            l.quebra = QByteArrayLiteral("\n");
            if (l.conteudo.endsWith('\r')) {
                l.conteudo.chop(1);
                l.quebra = QByteArrayLiteral("\r\n");
            }
            inicio = fim + 1;
        }
        m_linhas << l;
    }
    // New lines follow the file's own line breaks.
    if (!m_linhas.isEmpty() && !m_linhas.first().quebra.isEmpty())
        m_quebra = m_linhas.first().quebra;
}

QString ArquivoIni::texto(qsizetype linha) const
{
    const QByteArray &b = m_linhas.at(linha).conteudo;
    return m_codificacao == Codificacao::Utf8 ? QString::fromUtf8(b) : deWin1252(b);
}

ArquivoIni::Local ArquivoIni::localizar(const QString &secao, const QString &chave) const
{
    Local r;
    for (qsizetype i = 0; i < m_linhas.size(); ++i) {
        const QString t = texto(i);
        // Once the section is found, the next header of any name ends it, so only the first
        // section of a name and the first matching key in it count.
        if (const auto s = secaoDaLinha(t)) {
            if (r.secao >= 0) {
                r.fim = i;
                break;
            }
            if (mesmoNome(*s, secao))
                r.secao = i;
        } else if (r.secao >= 0 && r.chave < 0) {
            if (const auto k = chaveDaLinha(t); k && mesmoNome(*k, chave))
                r.chave = i;
        }
    }
    // A section that runs to the end of the file ends at the line count.
    if (r.secao >= 0 && r.fim < 0)
        r.fim = m_linhas.size();
    return r;
}

bool ArquivoIni::temSecao(const QString &secao) const
{
    return localizar(secao, QString()).secao >= 0;
}

std::optional<QString> ArquivoIni::valor(const QString &secao, const QString &chave) const
{
    const Local l = localizar(secao, chave);
    if (l.chave < 0)
        return std::nullopt;
    const QString t = texto(l.chave);
    QString v = t.mid(t.indexOf(u'=') + 1).trimmed();
    // One pair of matching quotes is removed: "'a'" gives a, while "\"a'" stays as written.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

std::optional<QByteArray> ArquivoIni::codificar(const QString &texto)
{
    if (m_codificacao == Codificacao::Utf8)
        return texto.toUtf8();
    // An Ascii or Windows-1252 file tries Windows-1252 first; a text with characters beyond ASCII
    // that fit turns an Ascii file into Windows-1252 from then on.
    bool cabe = false;
    const QByteArray win1252 = paraWin1252(texto, &cabe);
    if (cabe) {
        if (!soAscii(win1252))
            m_codificacao = Codificacao::Win1252;
        return win1252;
    }
    // An Ascii file with characters Windows-1252 lacks becomes UTF-8; only a file already holding
    // Windows-1252 bytes cannot take them.
    if (m_codificacao == Codificacao::Ascii) {
        m_codificacao = Codificacao::Utf8;
        return texto.toUtf8();
    }
    m_erro = QStringLiteral("o arquivo está em Windows-1252, que não tem como guardar \"%1\"").arg(texto);
    return std::nullopt;
}

bool ArquivoIni::gravar(const QString &secao, const QString &chave, const QString &valorNovo)
{
    if (m_ilegivel)
        return false;
    // A line break would start a line of its own.
    QString v = valorNovo;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    const Local l = localizar(secao, chave);
    // Compared with the decoded, unquoted value, so an unchanged value leaves the file untouched.
    if (l.chave >= 0 && valor(secao, chave) == v)
        return true;

    QList<Linha> linhas = m_linhas;
    auto inserir = [&](qsizetype pos, const QByteArray &conteudo) {
        // A last line that had no line break gets the file's one before a new line follows it.
        if (pos > 0 && linhas[pos - 1].quebra.isEmpty())
            linhas[pos - 1].quebra = m_quebra;
        linhas.insert(pos, Linha{conteudo, m_quebra});
    };
    if (l.chave >= 0) {
        // The key and the blanks after "=" stay as they were written.
        QByteArray &conteudo = linhas[l.chave].conteudo;
        // Example: in "BD =  x.fdb" the prefix "BD =  " stays and only "x.fdb" is replaced, quotes
        // included.
        qsizetype p = conteudo.indexOf('=') + 1;
        while (p < conteudo.size() && (conteudo[p] == ' ' || conteudo[p] == '\t'))
            ++p;
        const auto bytes = codificar(v);
        if (!bytes)
            return false;
        conteudo = conteudo.left(p) + *bytes;
    } else {
        const auto bytes = codificar(chave + u'=' + v);
        // The header is encoded even when the section exists, so a section name the code page
        // cannot hold makes the write fail either way.
        const auto cabecalho = codificar(u'[' + secao + u']');
        if (!bytes || !cabecalho)
            return false;
        if (l.secao >= 0) {
            // After the section's last line that is not blank.
            qsizetype pos = l.fim;
            while (pos - 1 > l.secao && texto(pos - 1).trimmed().isEmpty())
                --pos;
            inserir(pos, *bytes);
        } else {
            // A missing section is added at the end of the file, its header followed by the key.
            inserir(linhas.size(), *cabecalho);
            inserir(linhas.size(), *bytes);
        }
    }
    if (!escrever(linhas))
        return false;
    m_linhas = linhas;
    return true;
}

bool ArquivoIni::escrever(const QList<Linha> &linhas)
{
    QByteArray bytes = m_bom;
    for (const Linha &l : linhas)
        bytes += l.conteudo + l.quebra;
    // The file's own permissions decide, as for a program that writes it in place.
    if (QFileInfo::exists(m_caminho)) {
        QFile existente(m_caminho);
        if (!existente.open(QIODevice::ReadWrite)) {
            m_erro = existente.errorString();
            return false;
        }
    }
    QSaveFile f(m_caminho);
    // Where no temporary file can be made beside it, the file is written in place instead.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        m_erro = f.errorString();
        return false;
    }
    return true;
}

} // namespace lumaro
