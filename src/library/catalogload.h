#pragma once

#include "componentcatalog.h"
#include "kicadfootprintreader.h"

#include <QString>

// The one background load of the component library: the user library (created when missing, read and
// verified), the built-in definitions written back when some were missing, the factory catalog packs that ship
// beside the program, and the listing of the installed KiCad footprints.
namespace ComponentLibrary {

struct CatalogLoadResult {
    ComponentCatalog catalog;
    ExternalFootprintLibrary externalFootprints;
    QString message; // what went wrong or needs attention; empty when all went well
    bool ok = false; // the catalog holds a definition, or the listing an entry
};

// "component-catalogs" in the folder of the running program.
QString factoryCatalogDirectory();

// The packs of the factory folder: the folder itself when it holds a "catalog.json", else each sub-folder that
// holds one, in name order; absolute paths.
QStringList findFactoryCatalogPacks(const QString &factoryDirectory);

// Runs on a worker thread and touches only the two folders (and the KiCad folder it finds itself). Never
// fails as a call: what went wrong is in the result's message. A blank factory folder imports no pack.
CatalogLoadResult loadLibrary(const QString &root, const QString &factoryDirectory);

} // namespace ComponentLibrary
