/*
 * Decides whether a pattern record is consistent in itself. validatePattern stops at the first
 * broken rule, going from IDs, numbers and target layers to the rules of the chosen type and last
 * to the generated objects. Later steps lean on earlier ones: the limit on generated objects needs
 * counts already in range, and their layers are looked up in the set of targets built before. The
 * record is not changed, so blanks around its IDs are ignored in comparisons but stay stored.
 */
#include "pattern.h"

#include <QSet>

#include <cmath>

namespace PatternTools {

namespace {

constexpr qint64 kMinimumElements = 2;
constexpr qint64 kMaximumElements = 10000;
// Values must exceed this, so exactly 1e-9 is refused. It serves for millimetres and also for the
// arc's angle difference in degrees.
constexpr double kMinimumLength = 1e-9;
// Keeps joined IDs apart: without it, layer "a" with object "bc" and layer "ab" with object "c"
// would both give "abc".
const QChar kKeySeparator(0x001F);

bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

bool inElementRange(qint64 count) {
    return count >= kMinimumElements && count <= kMaximumElements;
}

} // namespace

qint64 Pattern::maximumElementCount() const {
    switch (type) {
    case PatternType::Linear:
    case PatternType::Circular:
    case PatternType::Arc:
        return element_count;
    case PatternType::Rectangular:
        // Widened before multiplying, since 100000 x 100000 does not fit in 32 bits.
        return qint64(columns) * qint64(rows);
    }
    return 0;
}

bool Pattern::validatePattern(QString *error) const {
    if (error)
        error->clear();
    if (id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Pattern ID cannot be empty."));
    if (source_layer_id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Pattern source layer ID cannot be empty."));
    if (source_object_id.trimmed().isEmpty())
        return fail(error, QStringLiteral("Pattern source object ID cannot be empty."));
    if (!std::isfinite(origin_mm.x()) || !std::isfinite(origin_mm.y()))
        return fail(error, QStringLiteral("Pattern origin must be finite."));
    // Checked whatever the type, so a linear pattern with a NaN radius fails too. An infinite
    // spacing would otherwise pass the greater-than tests below.
    for (double value : {spacing_mm, direction_angle_degrees, column_spacing_mm, row_spacing_mm, radius_mm,
                         start_angle_degrees, end_angle_degrees}) {
        if (!std::isfinite(value))
            return fail(error, QStringLiteral("Pattern dimensions and angles must be finite."));
    }
    if (revision < 1)
        return fail(error, QStringLiteral("Pattern revision must be positive."));
    if (target_layer_ids.isEmpty())
        return fail(error, QStringLiteral("Pattern must target at least one layer."));
    QSet<QString> targets;
    for (const QString &target : target_layer_ids) {
        // Compared trimmed, so "L1" and " L1 " count as duplicates.
        const QString trimmed = target.trimmed();
        if (trimmed.isEmpty())
            return fail(error, QStringLiteral("Pattern target layer ID cannot be empty."));
        if (targets.contains(trimmed))
            return fail(error, QStringLiteral("Pattern target layer '%1' is duplicated.").arg(target));
        targets.insert(trimmed);
    }

    switch (type) {
    case PatternType::Linear:
        if (!inElementRange(element_count))
            return fail(error, QStringLiteral("Linear pattern element count must be between 2 and 10000."));
        if (!(spacing_mm > kMinimumLength))
            return fail(error, QStringLiteral("Linear pattern spacing must be greater than zero."));
        break;
    case PatternType::Rectangular:
        // Each factor is tested first because -2 x -3 would give an acceptable 6. A 1 x 1 grid is
        // refused as a single element.
        if (columns < 1 || rows < 1 || !inElementRange(qint64(columns) * qint64(rows)))
            return fail(error, QStringLiteral("Rectangular pattern must contain between 2 and 10000 elements."));
        // An axis with one element has no gap, so a 2 x 1 grid needs only a valid column spacing.
        if ((columns > 1 && !(column_spacing_mm > kMinimumLength)) || (rows > 1 && !(row_spacing_mm > kMinimumLength)))
            return fail(
                error, QStringLiteral("Rectangular pattern spacing must be greater than zero on every repeated axis."));
        break;
    case PatternType::Circular:
    case PatternType::Arc:
        if (!inElementRange(element_count))
            return fail(error, QStringLiteral("Circular pattern element count must be between 2 and 10000."));
        if (!(radius_mm > kMinimumLength))
            return fail(error, QStringLiteral("Circular pattern radius must be greater than zero."));
        // The sweep may run either way: 90 to 0 passes, and so does 0 to 360.
        if (type == PatternType::Arc && !(std::abs(end_angle_degrees - start_angle_degrees) > kMinimumLength))
            return fail(error, QStringLiteral("Arc pattern start and end angles cannot be equal."));
        break;
    }

    // An upper limit, not an exact count: 3 x 4 elements on 2 layers allow up to 24 references,
    // and none at all is accepted.
    if (qint64(generated_objects.size()) > maximumElementCount() * qint64(target_layer_ids.size()))
        return fail(error, QStringLiteral("Pattern contains more generated object references than its maximum "
                                          "element count across target layers."));
    QSet<QString> seen;
    for (const GeneratedObject &object : generated_objects) {
        const QString layer = object.layer_id.trimmed();
        const QString objectId = object.object_id.trimmed();
        if (layer.isEmpty() || objectId.isEmpty())
            return fail(error, QStringLiteral("Generated pattern object reference cannot be empty."));
        if (!targets.contains(layer))
            return fail(
                error,
                QStringLiteral("Generated object '%1/%2' is outside the pattern target layers.").arg(layer, objectId));
        // Uniqueness holds for the pair, so the same object ID may appear on two layers.
        const QString key = layer + kKeySeparator + objectId;
        if (seen.contains(key))
            return fail(error, QStringLiteral("Generated object '%1/%2' is duplicated.").arg(layer, objectId));
        seen.insert(key);
    }
    return true;
}

} // namespace PatternTools
