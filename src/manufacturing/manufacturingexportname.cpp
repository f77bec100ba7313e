#include "manufacturingexportname.h"

#include <QFileInfo>
#include <QList>

QString manufacturingExportBaseName(const QString &projectName, const QString &projectFilePath) {
    QString base = projectName.trimmed();
    if (base.isEmpty() && !projectFilePath.isEmpty())
        base = QFileInfo(projectFilePath).completeBaseName();
    // Whole code points, so that a letter outside the basic plane is kept and never cut in half.
    QList<char32_t> kept;
    for (const char32_t codePoint : base.toUcs4()) {
        const bool wordCharacter = QChar::isLetter(codePoint) || QChar::isNumber(codePoint) || codePoint == U'-';
        const char32_t character = wordCharacter ? codePoint : U'_';
        if (character == U'_' && !kept.isEmpty() && kept.last() == U'_')
            continue;
        kept.append(character);
    }
    if (kept.size() > 80)
        kept.resize(80);
    const QString result =
        Gerber::fitFileName(QString::fromUcs4(kept.constData(), kept.size()), QString(), kMaxExportBaseNameBytes);
    // The job file is named after it, and Windows cannot create "CON.gbrjob".
    return result.isEmpty() ? QStringLiteral("PCB") : Gerber::avoidReservedDeviceName(result);
}

QString manufacturingProjectName(const QString &projectName, const QString &projectFilePath) {
    if (!projectName.trimmed().isEmpty())
        return projectName;
    const QString fileName = projectFilePath.isEmpty() ? QString() : QFileInfo(projectFilePath).completeBaseName();
    return fileName.trimmed().isEmpty() ? QStringLiteral("PCB") : fileName.trimmed();
}
