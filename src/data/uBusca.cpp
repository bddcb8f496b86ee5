#include "uBusca.h"

#include "udmPrinc.h"

namespace lumaro {

namespace {

// Closes the dataset whatever way the lookup ends.
struct Fechar
{
    ConjuntoDados &ds;
    ~Fechar()
    {
        try {
            ds.fechar();
        } catch (...) {}
    }
};

int inserir(TdmPrinc &dm, ConjuntoDados &ds, const QString &entidade, const QString &nome, const QString *uf)
{
    const QString campoId = QStringLiteral("ID_") + entidade;
    const int id = dm.NovoID(entidade);
    Fechar f{ds};
    ds.fechar();
    ds.abrirSemLinhas();
    ds.inserir();
    ds.definir(QStringLiteral("NOME"), nome);
    if (uf)
        ds.definir(QStringLiteral("UF"), *uf);
    ds.definir(campoId, id);
    ds.gravar();
    // The identifier repair of the save path may have stored the row under another number.
    return ds.vazio() ? id : ds.valor(campoId).toInt();
}

// Widths of CIDADE.NOME, CIDADE.UF and BAIRRO.NOME. A longer value is cut when it is set, as every
// text is; the lookup compares the value that would be stored, so it finds it again next time and
// never hands the server a parameter wider than its column.
constexpr int kLarguraNome = 30;
constexpr int kLarguraUf = 2;

} // namespace

int BuscarCidade(TdmPrinc &dm, const QString &nomeDado, const QString &ufDada)
{
    const QString nome = nomeDado.left(kLarguraNome);
    const QString uf = ufDada.left(kLarguraUf);
    const auto r = dm.consultarGeral(QStringLiteral("select id_cidade from CIDADE where NOME = ? and UF = ?"),
                                     {nome.trimmed(), uf});
    if (!r.isEmpty())
        return r.first().value(0).toInt();
    return inserir(dm, dm.cdsCida, QStringLiteral("CIDADE"), nome, &uf);
}

int BuscarBairro(TdmPrinc &dm, const QString &nomeDado)
{
    const QString nome = nomeDado.left(kLarguraNome);
    const auto r = dm.consultarGeral(QStringLiteral("select id_bairro from BAIRRO where NOME = ?"), {nome.trimmed()});
    if (!r.isEmpty())
        return r.first().value(0).toInt();
    return inserir(dm, dm.cdsBair, QStringLiteral("BAIRRO"), nome, nullptr);
}

} // namespace lumaro
