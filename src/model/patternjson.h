#pragma once

#include "pattern.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>

// JSON form of one element of "patterns". Enumerations are stored as upper-case text; reading trims and
// upper-cases them first.

bool parsePatternType(const QString &text, PatternTools::PatternType *type);
bool parsePatternSourceType(const QString &text, PatternTools::PatternSourceType *type);
bool parsePatternOrientation(const QString &text, PatternTools::PatternOrientation *orientation);
// The empty text for a value outside the enumeration.
QString patternTypeText(PatternTools::PatternType type);
QString patternSourceTypeText(PatternTools::PatternSourceType type);
QString patternOrientationText(PatternTools::PatternOrientation orientation);

// Required keys of a pattern object; each fails for an absent key with the message for a wrong type. Outputs
// are written only on success.
bool requirePatternString(const QJsonObject &object, const QString &key, bool allowEmpty, QString *value,
                          QString *error = nullptr);
bool requirePatternNumber(const QJsonObject &object, const QString &key, double *value, QString *error = nullptr);
bool requirePatternInteger(const QJsonObject &object, const QString &key, qint32 *value, QString *error = nullptr);
bool requirePatternArray(const QJsonObject &object, const QString &key, QJsonArray *value, QString *error = nullptr);

// {"x", "y"}.
QJsonObject pointToJson(const QPointF &point);

// Every key but "enabled" is required whatever the type; the pattern is validated. *pattern changes only on
// success.
bool readPattern(const QJsonObject &object, PatternTools::Pattern *pattern, QString *error = nullptr);
QJsonObject writePattern(const PatternTools::Pattern &pattern);
