// A catalog pack imported into a library that holds the built-in footprints and components. An import either
// fails and leaves the library file as it was, or succeeds and leaves a library that reads to the catalog it
// reported.

#include "fuzzsupport.h"

#include "builtinfootprints.h"
#include "catalogfile.h"
#include "catalogimport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace Fuzz;
    using namespace ComponentLibrary;
    static const QString pack = scratchPath(QStringLiteral("pack"));
    static const QString library = scratchPath(QStringLiteral("library"));
    static const QByteArray libraryFile = [] {
        ComponentCatalog catalog;
        addBuiltinFootprints(catalog);
        addBuiltinComponents(catalog);
        QString error;
        if (!QDir().mkpath(library) || !writeCatalogFile(library, catalog, &error))
            finding(QStringLiteral("cannot write the library: ") + error);
        return readFile(catalogFilePath(library));
    }();

    // Every input starts from the same library: no backup, lock or file of an earlier input is left.
    QDir(library).removeRecursively();
    if (!writeFile(catalogFilePath(library), libraryFile) || !QDir().mkpath(library + QStringLiteral("/assets")) ||
        !writeFile(catalogFilePath(pack), data, size))
        finding(QStringLiteral("cannot prepare the library and the pack"));

    const CatalogImportResult result = importCatalogPack(pack, library);
    if (result.ok == !result.message.isEmpty())
        finding(QStringLiteral("import ok %1 with the message '%2'").arg(result.ok).arg(result.message));
    if (!result.ok) {
        if (readFile(catalogFilePath(library)) != libraryFile)
            finding(QStringLiteral("a failed import changed the library: ") + result.message);
        return 0;
    }
    ComponentCatalog catalog;
    QString error;
    if (!readCatalogFile(library, catalog, &error))
        finding(QStringLiteral("the library does not read after an import: ") + error);
    if (!(catalog == result.catalog))
        finding(QStringLiteral("the library differs from the catalog the import reported"));
    return 0;
}
