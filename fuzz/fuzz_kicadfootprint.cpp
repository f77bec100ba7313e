// A KiCad footprint file: it reads to a valid footprint or to a message, never both and never neither.

#include "fuzzsupport.h"

#include "componentvalidation.h"
#include "kicadfootprintreader.h"

// Writes the input to a file, since the reader takes a path, and then checks the result, the
// message and the footprint against each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace Fuzz;
    using namespace ComponentLibrary;
    // Built on the first input only; later inputs overwrite the same file.
    static const ExternalFootprintEntry entry = [] {
        ExternalFootprintEntry e;
        e.source = QStringLiteral("kicad");
        e.library = QStringLiteral("Fuzz");
        e.footprintName = QStringLiteral("Input");
        e.filePath = scratchPath(QStringLiteral("Fuzz.pretty/Input.kicad_mod"));
        return e;
    }();
    if (!writeFile(entry.filePath, data, size))
        finding(QStringLiteral("cannot write the input file"));

    FootprintDefinition footprint;
    QString error;
    const bool read = readKicadFootprint(entry, footprint, &error);
    // True in both forbidden cases: read with a message, or refused without one.
    if (read == !error.isEmpty())
        finding(QStringLiteral("read %1 with the message '%2'").arg(read).arg(error));
    if (read && !validateFootprintDefinition(footprint).isEmpty())
        finding(QStringLiteral("an invalid footprint was read: ") + validateFootprintDefinition(footprint).join(' '));
    // A refused file must leave the footprint equal to a default one, so no partly read data
    // reaches the caller.
    if (!read && footprint != FootprintDefinition())
        finding(QStringLiteral("a refused footprint was handed out"));
    return 0;
}
