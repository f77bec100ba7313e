// A library's catalog.json: read it; a catalog that reads is written to another library, which reads back
// equal.

#include "fuzzsupport.h"

#include "catalogfile.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace Fuzz;
    using namespace ComponentLibrary;
    static const QString root = scratchPath(QStringLiteral("library"));
    static const QString copy = scratchPath(QStringLiteral("copy"));
    if (!writeFile(catalogFilePath(root), data, size))
        finding(QStringLiteral("cannot write the input file"));

    ComponentCatalog catalog;
    QString error;
    if (!readCatalogFile(root, catalog, &error)) {
        if (error.isEmpty())
            finding(QStringLiteral("the catalog was refused without a message"));
        return 0;
    }
    // Assets are files beside the catalog; an input cannot bring them, so a catalog that reads has none.
    QDir(copy).removeRecursively();
    QDir().mkpath(copy);
    if (!writeCatalogFile(copy, catalog, &error))
        finding(QStringLiteral("a catalog that reads cannot be written: ") + error);
    ComponentCatalog again;
    if (!readCatalogFile(copy, again, &error))
        finding(QStringLiteral("the written catalog does not read: ") + error);
    if (!(again == catalog))
        finding(QStringLiteral("the written catalog reads back different"));
    return 0;
}
