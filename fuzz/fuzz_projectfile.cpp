// A project file from someone else: read it; when it opens, save it, read the saved file and save that again.
// Findings: a crash or undefined behaviour; a refusal without a message; a save far larger than the input; a
// saved file that does not open; a second save that differs from the first.

#include "fuzzsupport.h"

#include "cadproject.h"
#include "projectfile.h"
#include "projectfilegrowth.h"

#include <QFileInfo>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace Fuzz;
    static const QString input = scratchPath(QStringLiteral("input.vlm"));
    static const QString saved = scratchPath(QStringLiteral("saved.vlm"));
    static const QString savedAgain = scratchPath(QStringLiteral("saved-again.vlm"));
    if (!writeFile(input, data, size))
        finding(QStringLiteral("cannot write the input file"));

    CADProject project;
    QString error;
    if (!readProjectFile(input, &project, &error)) {
        if (error.isEmpty())
            finding(QStringLiteral("the file was refused without a message"));
        return 0;
    }
    // A project that opens may still be refused by the writer: connections that name objects the reader
    // dropped are rebuilt before the program saves, not by the writer.
    if (!writeProjectFile(saved, project, &error))
        return 0;

    // Everything the estimate leaves out (texts, numbers) is written at most a few times as long as read.
    const qint64 savedBytes = QFileInfo(saved).size();
    const qint64 limit =
        2 * (kMaximumProjectGrowthFactor * qint64(std::max<size_t>(size, 1)) + kProjectGrowthAllowanceBytes);
    if (savedBytes > limit)
        finding(QStringLiteral("%1 bytes read were saved as %2 bytes").arg(size).arg(savedBytes));

    CADProject again;
    if (!readProjectFile(saved, &again, &error))
        finding(QStringLiteral("the saved file does not open: ") + error);
    if (!writeProjectFile(savedAgain, again, &error))
        finding(QStringLiteral("the saved file opens but cannot be saved again: ") + error);
    if (readFile(saved) != readFile(savedAgain))
        finding(QStringLiteral("saving the saved file gives other bytes"));
    return 0;
}
