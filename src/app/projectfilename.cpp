/*
 * Turns a project name into a file name by trimming it, replacing each refused character with one
 * underscore, then checking whether a usable name is left: "a/b: c" gives "a_b_ c.vlm".
 */
#include "projectfilename.h"

QString projectFileNameForName(const QString &name) {
    QString fileName = name.trimmed();
    for (QChar &character : fileName) {
        if (character.category() == QChar::Other_Control || character.category() == QChar::Separator_Line ||
            character.category() == QChar::Separator_Paragraph || QStringLiteral("/\\:*?\"<>|").contains(character))
            character = QLatin1Char('_');
    }
    // "." and ".." would name folders; a name of dots alone names nothing.
    if (fileName.isEmpty() || fileName.count(QLatin1Char('.')) == fileName.size())
        fileName = QStringLiteral("project");
    return fileName + QStringLiteral(".vlm");
}
