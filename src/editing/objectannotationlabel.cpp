/*
 * Shortens an annotation to one display line; the untrimmed function is tested first, so without
 * one the comment is dropped.
 */
#include "objectannotationlabel.h"

QString formatObjectAnnotationLabel(const QString &function, const QString &comment) {
    if (function.isEmpty())
        return QString();
    if (function == QLatin1String("NOTE"))
        return comment.simplified();
    if (comment.trimmed().isEmpty())
        return function;
    return function + QStringLiteral(" — ") + comment.simplified();
}
