/*
 * Converts a pattern record to and from a JSON object. Reading goes through small helpers that
 * each check one key and report the first failure, then turns the enumeration texts into values,
 * copies the two lists and hands the finished record to validatePattern. Writing mirrors this with
 * the same key names and texts, but does no checking of its own. A key or enumeration text changed
 * on one side must therefore be changed on the other, or written patterns can no longer be read.
 */
#include "patternjson.h"

#include "projectjsonfields.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

using namespace PatternTools;

namespace {

// The constant false lets a check store its message and leave in a single return; a null error
// just drops the text.
bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

// Applied to enumeration texts only, so " linear " matches "LINEAR" while IDs keep their case and
// blanks.
QString normalized(const QString &text) {
    return text.trimmed().toUpper();
}

} // namespace

// An unknown text returns before the output is touched, and each branch that goes on has set
// parsed. Passing a null type turns the call into a mere test of the text.
bool parsePatternType(const QString &text, PatternType *type) {
    const QString t = normalized(text);
    PatternType parsed;
    if (t == QLatin1String("LINEAR"))
        parsed = PatternType::Linear;
    else if (t == QLatin1String("RECTANGULAR"))
        parsed = PatternType::Rectangular;
    else if (t == QLatin1String("CIRCULAR"))
        parsed = PatternType::Circular;
    else if (t == QLatin1String("ARC"))
        parsed = PatternType::Arc;
    else
        return false;
    if (type)
        *type = parsed;
    return true;
}

// Works like parsePatternType. It sets no message on failure; readPattern builds one from the text
// it passed in.
bool parsePatternSourceType(const QString &text, PatternSourceType *type) {
    const QString t = normalized(text);
    PatternSourceType parsed;
    if (t == QLatin1String("VIA"))
        parsed = PatternSourceType::Via;
    else if (t == QLatin1String("PAD"))
        parsed = PatternSourceType::Pad;
    else
        return false;
    if (type)
        *type = parsed;
    return true;
}

// A new orientation needs a branch here and a case in patternOrientationText, otherwise it can be
// written but not read back, or the reverse.
bool parsePatternOrientation(const QString &text, PatternOrientation *orientation) {
    const QString t = normalized(text);
    PatternOrientation parsed;
    if (t == QLatin1String("FIXED"))
        parsed = PatternOrientation::Fixed;
    else if (t == QLatin1String("RADIAL"))
        parsed = PatternOrientation::Radial;
    else if (t == QLatin1String("TANGENTIAL"))
        parsed = PatternOrientation::Tangential;
    else
        return false;
    if (orientation)
        *orientation = parsed;
    return true;
}

// The words must equal those parsePatternType compares with, in upper case, because the parser
// raises only its input. Without a default label, compilers that check enumeration switches can
// point out an enumerator left unhandled.
QString patternTypeText(PatternType type) {
    switch (type) {
    case PatternType::Linear:
        return QStringLiteral("LINEAR");
    case PatternType::Rectangular:
        return QStringLiteral("RECTANGULAR");
    case PatternType::Circular:
        return QStringLiteral("CIRCULAR");
    case PatternType::Arc:
        return QStringLiteral("ARC");
    }
    // Reached only for a value cast from outside the enumeration. Written to JSON, the empty text
    // makes readPattern refuse the object, since "type" may not be empty.
    return QString();
}

QString patternSourceTypeText(PatternSourceType type) {
    switch (type) {
    case PatternSourceType::Via:
        return QStringLiteral("VIA");
    case PatternSourceType::Pad:
        return QStringLiteral("PAD");
    }
    return QString();
}

QString patternOrientationText(PatternOrientation orientation) {
    switch (orientation) {
    case PatternOrientation::Fixed:
        return QStringLiteral("FIXED");
    case PatternOrientation::Radial:
        return QStringLiteral("RADIAL");
    case PatternOrientation::Tangential:
        return QStringLiteral("TANGENTIAL");
    }
    return QString();
}

bool requirePatternString(const QJsonObject &object, const QString &key, bool allowEmpty, QString *value,
                          QString *error) {
    // An absent key gives an undefined value, which is not a string, so it fails in the next test
    // without a separate lookup.
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return fail(error, QStringLiteral("Pattern field '%1' must be a string.").arg(key));
    // Trimming serves this test only: "  " is refused, but " A " is handed on with its blanks.
    if (!allowEmpty && v.toString().trimmed().isEmpty())
        return fail(error, QStringLiteral("Pattern field '%1' cannot be empty.").arg(key));
    if (value)
        *value = v.toString();
    return true;
}

bool requirePatternNumber(const QJsonObject &object, const QString &key, double *value, QString *error) {
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return fail(error, QStringLiteral("Pattern field '%1' must be numeric.").arg(key));
    if (!std::isfinite(v.toDouble()))
        return fail(error, QStringLiteral("Pattern field '%1' must be finite.").arg(key));
    if (value)
        *value = v.toDouble();
    return true;
}

// Builds on requirePatternNumber, so the value is known to be numeric and finite before its
// fraction and range are tested.
bool requirePatternInteger(const QJsonObject &object, const QString &key, qint32 *value, QString *error) {
    double number = 0.0;
    if (!requirePatternNumber(object, key, &number, error))
        return false;
    // JSON numbers are read as doubles, so 2.0 passes as 2, while 2.5 and 3000000000 are refused
    // with the same message. The range test must come before the cast, because converting a double
    // that does not fit is undefined. Both limits are exact as doubles, so the comparison does not
    // round.
    if (std::floor(number) != number || number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return fail(error, QStringLiteral("Pattern field '%1' must be an integer.").arg(key));
    if (value)
        *value = static_cast<qint32>(number);
    return true;
}

// Looks at the container only: an empty array passes, and the caller has to check the elements.
bool requirePatternArray(const QJsonObject &object, const QString &key, QJsonArray *value, QString *error) {
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return fail(error, QStringLiteral("Pattern field '%1' must be an array.").arg(key));
    if (value)
        *value = v.toArray();
    return true;
}

// The reader takes the point apart itself and needs numeric "x" and "y" keys in what this returns.
QJsonObject pointToJson(const QPointF &point) {
    return ProjectJson::realPointObject(point);
}

bool readPattern(const QJsonObject &object, Pattern *pattern, QString *error) {
    if (error)
        error->clear();
    // Everything is collected in this local record, whose defaults matter only for the optional
    // key. An early return simply discards it.
    Pattern result;
    QString typeText;
    QString sourceTypeText;
    QString orientationText;
    // The chain stops at the first failing key, so its message is not overwritten by a later one.
    // The name must be present but may be empty; the three enumeration texts wait in locals until
    // the other keys are read.
    if (!requirePatternString(object, QStringLiteral("id"), false, &result.id, error) ||
        !requirePatternString(object, QStringLiteral("name"), true, &result.name, error) ||
        !requirePatternString(object, QStringLiteral("type"), false, &typeText, error) ||
        !requirePatternString(object, QStringLiteral("source_type"), false, &sourceTypeText, error) ||
        !requirePatternString(object, QStringLiteral("source_layer_id"), false, &result.source_layer_id, error) ||
        !requirePatternString(object, QStringLiteral("source_object_id"), false, &result.source_object_id, error))
        return false;

    // Tested here because toObject() would turn a wrong type into an empty object, and the message
    // would then complain about "x" instead of the origin.
    const QJsonValue origin = object.value(QLatin1String("origin_mm"));
    if (!origin.isObject())
        return fail(error, QStringLiteral("Pattern field '%1' must be an object.").arg(QStringLiteral("origin_mm")));
    double originX = 0.0;
    double originY = 0.0;
    if (!requirePatternNumber(origin.toObject(), QStringLiteral("x"), &originX, error) ||
        !requirePatternNumber(origin.toObject(), QStringLiteral("y"), &originY, error))
        return false;
    result.origin_mm = QPointF(originX, originY);

    QJsonArray targets;
    QJsonArray generated;
    // Only type and 32-bit range are settled here. A count of 1 or a revision of 0 gets through
    // and is refused later by validatePattern.
    if (!requirePatternInteger(object, QStringLiteral("element_count"), &result.element_count, error) ||
        !requirePatternNumber(object, QStringLiteral("spacing_mm"), &result.spacing_mm, error) ||
        !requirePatternNumber(object, QStringLiteral("direction_angle_degrees"), &result.direction_angle_degrees,
                              error) ||
        !requirePatternInteger(object, QStringLiteral("columns"), &result.columns, error) ||
        !requirePatternInteger(object, QStringLiteral("rows"), &result.rows, error) ||
        !requirePatternNumber(object, QStringLiteral("column_spacing_mm"), &result.column_spacing_mm, error) ||
        !requirePatternNumber(object, QStringLiteral("row_spacing_mm"), &result.row_spacing_mm, error) ||
        !requirePatternNumber(object, QStringLiteral("radius_mm"), &result.radius_mm, error) ||
        !requirePatternNumber(object, QStringLiteral("start_angle_degrees"), &result.start_angle_degrees, error) ||
        !requirePatternNumber(object, QStringLiteral("end_angle_degrees"), &result.end_angle_degrees, error) ||
        !requirePatternString(object, QStringLiteral("orientation"), false, &orientationText, error) ||
        !requirePatternArray(object, QStringLiteral("target_layer_ids"), &targets, error) ||
        !requirePatternArray(object, QStringLiteral("generated_objects"), &generated, error) ||
        !requirePatternInteger(object, QStringLiteral("revision"), &result.revision, error))
        return false;

    // An absent key leaves the default of true, but a key that is present with null or 1 fails, as
    // neither is Boolean.
    if (object.contains(QLatin1String("enabled"))) {
        const QJsonValue enabled = object.value(QLatin1String("enabled"));
        if (!enabled.isBool())
            return fail(error, QStringLiteral("Pattern field '%1' must be Boolean.").arg(QStringLiteral("enabled")));
        result.enabled = enabled.toBool();
    }

    // Parsed after the keys above, so a missing "revision" is reported before an unknown type. The
    // message quotes the text as it was read, not its upper-case form.
    if (!parsePatternType(typeText, &result.type))
        return fail(error, QStringLiteral("Unknown pattern type '%1'.").arg(typeText));
    if (!parsePatternSourceType(sourceTypeText, &result.source_type))
        return fail(error, QStringLiteral("Unknown pattern source type '%1'.").arg(sourceTypeText));
    if (!parsePatternOrientation(orientationText, &result.orientation))
        return fail(error, QStringLiteral("Unknown pattern orientation '%1'.").arg(orientationText));

    // The index in the message counts from zero. Blank or repeated layer IDs pass here and are
    // caught by validatePattern.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (!targets.at(i).isString())
            return fail(error, QStringLiteral("Pattern target_layer_ids[%1] must be a string.").arg(i));
        result.target_layer_ids.append(targets.at(i).toString());
    }
    for (qsizetype i = 0; i < generated.size(); ++i) {
        if (!generated.at(i).isObject())
            return fail(error, QStringLiteral("Pattern generated_objects[%1] must be an object.").arg(i));
        GeneratedObject entry;
        const QJsonObject element = generated.at(i).toObject();
        // Both IDs must be non-blank strings; whether the layer is among the targets is left to
        // validatePattern, which sees the complete lists.
        if (!requirePatternString(element, QStringLiteral("layer_id"), false, &entry.layer_id, error) ||
            !requirePatternString(element, QStringLiteral("object_id"), false, &entry.object_id, error))
            return false;
        result.generated_objects.append(entry);
    }

    // A separate text lets the prefix be added: a linear pattern with one element gives "Invalid
    // pattern: Linear pattern element count must be between 2 and 10000."
    QString validation;
    if (!result.validatePattern(&validation))
        return fail(error, QStringLiteral("Invalid pattern: ") + validation);
    if (pattern)
        *pattern = result;
    return true;
}

// Writes the fields of every type, not just those the pattern uses, because readPattern requires
// them all. An invalid pattern is written without complaint and refused only on reading.
QJsonObject writePattern(const Pattern &pattern) {
    // Stays an empty array when nothing was generated; the key is still inserted, as the reader
    // needs it.
    QJsonArray generated;
    for (const GeneratedObject &entry : pattern.generated_objects) {
        QJsonObject element;
        element.insert(QStringLiteral("layer_id"), entry.layer_id);
        element.insert(QStringLiteral("object_id"), entry.object_id);
        generated.append(element);
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), pattern.id);
    object.insert(QStringLiteral("name"), pattern.name);
    object.insert(QStringLiteral("type"), patternTypeText(pattern.type));
    object.insert(QStringLiteral("source_type"), patternSourceTypeText(pattern.source_type));
    object.insert(QStringLiteral("source_layer_id"), pattern.source_layer_id);
    object.insert(QStringLiteral("source_object_id"), pattern.source_object_id);
    object.insert(QStringLiteral("origin_mm"), pointToJson(pattern.origin_mm));
    object.insert(QStringLiteral("element_count"), pattern.element_count);
    object.insert(QStringLiteral("spacing_mm"), pattern.spacing_mm);
    object.insert(QStringLiteral("direction_angle_degrees"), pattern.direction_angle_degrees);
    object.insert(QStringLiteral("columns"), pattern.columns);
    object.insert(QStringLiteral("rows"), pattern.rows);
    object.insert(QStringLiteral("column_spacing_mm"), pattern.column_spacing_mm);
    object.insert(QStringLiteral("row_spacing_mm"), pattern.row_spacing_mm);
    object.insert(QStringLiteral("radius_mm"), pattern.radius_mm);
    object.insert(QStringLiteral("start_angle_degrees"), pattern.start_angle_degrees);
    object.insert(QStringLiteral("end_angle_degrees"), pattern.end_angle_degrees);
    object.insert(QStringLiteral("orientation"), patternOrientationText(pattern.orientation));
    object.insert(QStringLiteral("target_layer_ids"), QJsonArray::fromStringList(pattern.target_layer_ids));
    object.insert(QStringLiteral("generated_objects"), generated);
    object.insert(QStringLiteral("revision"), pattern.revision);
    // Written even when true, although the reader would assume that for an absent key.
    object.insert(QStringLiteral("enabled"), pattern.enabled);
    return object;
}
