// Dorvane: brings an installed database up to date. The program loads it at start-up, calls
// Principal once and deletes the file after a successful run.
#include "ArquivoIni.h"
#include "PastaDados.h"
#include "udmPrinc.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <memory>

namespace dorvane {

namespace {

// The folder this library was loaded from.
QString pastaDaBiblioteca()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&pastaDaBiblioteca), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// GERAL/BD of the working directory's Lumaro.INI; a desktop launcher starts programs in the
// home folder, so without one there, the program's own file, found as the program finds it.
QString bancoConfigurado()
{
    QString arquivo = QDir::current().filePath(QStringLiteral("Lumaro.INI"));
    if (!QFileInfo::exists(arquivo))
        arquivo = lumaro::pastaDeDados(pastaDaBiblioteca()) + QStringLiteral("/Lumaro.INI");
    return lumaro::ArquivoIni(arquivo).valor(QStringLiteral("GERAL"), QStringLiteral("BD")).value_or(QString());
}

} // namespace

bool CampoExiste(TdmPrinc &dm, const QString &tipo, const QString &tabela, const QString &campo)
{
    if (tipo != u"T")
        return false;
    return dm.temLinha(
        QStringLiteral("select F.RDB$FIELD_NAME from RDB$RELATION_FIELDS F WHERE F.RDB$RELATION_NAME = '") + tabela
        + QStringLiteral("' and ") + QStringLiteral("F.RDB$FIELD_NAME = '") + campo + u'\'');
}

void ExecutarComando(TdmPrinc &dm, const QString &comando)
{
    dm.executar(comando);
}

bool atualizar()
{
    const QString banco = bancoConfigurado();
    auto dm = std::make_unique<TdmPrinc>();
    dm->fechar();
    dm->banco = banco;
    try {
        dm->abrir();
    } catch (...) {
        return false;
    }
    if (!CampoExiste(*dm, QStringLiteral("T"), QStringLiteral("PARAMETRO_SISTEMA"), QStringLiteral("OUTLOOK")))
        ExecutarComando(*dm, QStringLiteral("ALTER TABLE PARAMETRO_SISTEMA  ADD OUTLOOK SIMNAO  COLLATE WIN1252"));
    if (dm->emTransacao())
        dm->confirmar();
    return true;
}

} // namespace dorvane

// The library's one export. Nothing escapes it: every failure is a false.
extern "C" __attribute__((visibility("default"))) bool Principal() noexcept
{
    try {
        return dorvane::atualizar();
    } catch (...) {
        return false;
    }
}
