#pragma once

// A configuration file read and written as a Windows profile file: "[section]" lines and
// "key=value" lines, names compared without regard to letter case, the first section and the
// first key of a name counting. A value is the rest of its line after the "=", without the blanks
// around it and without one pair of enclosing quotes; nothing in it is an escape, a list or a
// comment. The file may be UTF-8 or Windows-1252. Setting a key rewrites only that key's line
// (or adds one line, or a section at the end); every other byte stays as it was.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumaro {

class ArquivoIni
{
public:
    // Reads the file now; a missing file reads as empty.
    explicit ArquivoIni(const QString &caminho);

    const QString &caminho() const { return m_caminho; }
    bool temSecao(const QString &secao) const;
    // Nothing when the section or the key is missing.
    std::optional<QString> valor(const QString &secao, const QString &chave) const;

    // Sets the key and writes the file at once. False, with erro() telling why, when the file
    // cannot be read or written or the value cannot be written in the file's code page.
    bool gravar(const QString &secao, const QString &chave, const QString &valor);
    const QString &erro() const { return m_erro; }

private:
    enum class Codificacao { Ascii, Utf8, Win1252 };
    struct Linha
    {
        QByteArray conteudo;   // without its line break
        QByteArray quebra;     // "\r\n", "\n", or empty on a last line without one
    };
    struct Local
    {
        qsizetype secao = -1;  // the section's line
        qsizetype fim = -1;    // the line after the section's last one
        qsizetype chave = -1;  // the key's line
    };

    QString texto(qsizetype linha) const;
    Local localizar(const QString &secao, const QString &chave) const;
    std::optional<QByteArray> codificar(const QString &texto);
    bool escrever(const QList<Linha> &linhas);

    QString m_caminho;
    QList<Linha> m_linhas;
    QByteArray m_bom;
    QByteArray m_quebra = QByteArrayLiteral("\r\n");
    Codificacao m_codificacao = Codificacao::Ascii;
    QString m_erro;
    bool m_ilegivel = false;
};

} // namespace lumaro
