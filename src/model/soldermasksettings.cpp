/*
 * Turns solder-mask settings into the project's JSON record and back, and holds the limits that
 * the values must keep. fromJson checks the field types, decodes the mode text, gathers the VIA
 * ids and then calls validate, so loaded settings obey the same limits as those validated
 * directly. toJson does no checking of its own. Failures come back as false, with a message where
 * the caller passed an error string.
 */
#include "soldermasksettings.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

} // namespace

// The doubles are compared exactly, without a tolerance. The id sets count too, even in a mode
// that does not use them.
bool SolderMaskSettings::operator==(const SolderMaskSettings &other) const {
    return expansionMillimeters == other.expansionMillimeters && minimumWebMillimeters == other.minimumWebMillimeters &&
           viaOpeningMode == other.viaOpeningMode && openedViaLinkIds == other.openedViaLinkIds;
}

bool SolderMaskSettings::validate(QString *error) const {
    if (error)
        error->clear();
    // The finiteness test is needed because NaN fails both range comparisons and would otherwise
    // be accepted. Both limits themselves are valid.
    if (!std::isfinite(expansionMillimeters) || expansionMillimeters < -1.0 || expansionMillimeters > 1.0) {
        setError(error, QStringLiteral("Solder-mask expansion must be between -1.000 and 1.000 mm."));
        return false;
    }
    if (!std::isfinite(minimumWebMillimeters) || minimumWebMillimeters < 0.0 || minimumWebMillimeters > 5.0) {
        setError(error, QStringLiteral("Minimum solder-mask web must be between 0.000 and 5.000 mm."));
        return false;
    }
    // Checked in every mode, since the ids are kept whatever the mode is.
    for (const QString &id : openedViaLinkIds) {
        if (id.trimmed().isEmpty()) {
            setError(error, QStringLiteral("Selected solder-mask VIA identifier cannot be empty."));
            return false;
        }
    }
    return true;
}

bool SolderMaskSettings::isDefault() const {
    // These literals repeat the member initialisers in the header, so the two must change
    // together. Exact comparison with 0.1 works because both sides come from the same literal.
    return expansionMillimeters == 0.0 && minimumWebMillimeters == 0.1 && viaOpeningMode == TENT_ALL &&
           openedViaLinkIds.isEmpty();
}

bool SolderMaskSettings::parseViaOpeningMode(const QString &text, ViaOpeningMode *mode) {
    const QString normalized = text.trimmed().toUpper();
    // Stays unset until a name matches; an unknown text returns before *mode is written. For
    // example, " open_all " gives OPEN_ALL.
    ViaOpeningMode parsed;
    if (normalized == QLatin1String("TENT_ALL"))
        parsed = TENT_ALL;
    else if (normalized == QLatin1String("OPEN_ALL"))
        parsed = OPEN_ALL;
    else if (normalized == QLatin1String("OPEN_SELECTED"))
        parsed = OPEN_SELECTED;
    else
        return false;
    if (mode)
        *mode = parsed;
    return true;
}

QString SolderMaskSettings::viaOpeningModeText(ViaOpeningMode mode) {
    switch (mode) {
    case OPEN_ALL:
        return QStringLiteral("OPEN_ALL");
    case OPEN_SELECTED:
        return QStringLiteral("OPEN_SELECTED");
    // Leaves the switch for the shared return, so a value outside the enum also yields a text that
    // parseViaOpeningMode accepts.
    case TENT_ALL:
        break;
    }
    return QStringLiteral("TENT_ALL");
}

QJsonObject SolderMaskSettings::toJson() const {
    // A QSet has no fixed iteration order. Without the sort, equal settings could be written with
    // their ids in different orders.
    QStringList ids(openedViaLinkIds.cbegin(), openedViaLinkIds.cend());
    std::sort(ids.begin(), ids.end()); // UTF-16 code unit order, case-sensitive
    QJsonObject object;
    object.insert(QStringLiteral("expansion_mm"), expansionMillimeters);
    object.insert(QStringLiteral("minimum_web_mm"), minimumWebMillimeters);
    object.insert(QStringLiteral("via_opening_mode"), viaOpeningModeText(viaOpeningMode));
    object.insert(QStringLiteral("opened_via_link_ids"), QJsonArray::fromStringList(ids));
    return object;
}

bool SolderMaskSettings::fromJson(const QJsonObject &object, SolderMaskSettings *settings, QString *error) {
    if (error)
        error->clear();
    SolderMaskSettings result;
    const QJsonValue expansion = object.value(QStringLiteral("expansion_mm"));
    const QJsonValue web = object.value(QStringLiteral("minimum_web_mm"));
    const QJsonValue mode = object.value(QStringLiteral("via_opening_mode"));
    const QJsonValue opened = object.value(QStringLiteral("opened_via_link_ids"));
    // All four members are required: a missing key gives an undefined value, which fails its type
    // test. No default is filled in.
    if (!expansion.isDouble() || !web.isDouble() || !mode.isString() || !opened.isArray()) {
        setError(error, QStringLiteral("Project solder_mask_settings record is incomplete or invalid."));
        return false;
    }
    result.expansionMillimeters = expansion.toDouble();
    result.minimumWebMillimeters = web.toDouble();
    if (!parseViaOpeningMode(mode.toString(), &result.viaOpeningMode)) {
        setError(error, QStringLiteral("Project solder-mask VIA opening mode is invalid."));
        return false;
    }
    const QJsonArray ids = opened.toArray();
    for (const QJsonValue &value : ids) {
        if (!value.isString() || value.toString().trimmed().isEmpty()) {
            setError(error, QStringLiteral("Project solder-mask selected VIA list is invalid."));
            return false;
        }
        // The id is stored untrimmed, and repeated ids merge in the set.
        result.openedViaLinkIds.insert(value.toString());
    }
    // The type tests above say nothing about ranges, so validate has to pass before the caller's
    // object is replaced.
    if (!result.validate(error))
        return false;
    if (settings)
        *settings = result;
    return true;
}
