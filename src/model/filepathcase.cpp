/*
 * Fixes path case sensitivity at compile time; the comparison form follows from that one choice.
 */
#include "filepathcase.h"

Qt::CaseSensitivity filePathCaseSensitivity() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString filePathCompareForm(const QString &path) {
    return filePathCaseSensitivity() == Qt::CaseInsensitive ? path.toCaseFolded() : path;
}
