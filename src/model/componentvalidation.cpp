/*
 * Checks library components, footprints and placed instances, and gathers a message for every
 * broken rule instead of stopping at the first. The checks nest: validateComponentInstance calls
 * validateDefinitionSnapshot, which runs the component and footprint validators and then tests how
 * the two match. A message from the deepest level therefore carries two prefixes, as in
 * "Definition: Footprint: Package name is required." The duplicate checks compare trimmed text and
 * use a fresh set for each kind of ID, so nothing carries over between calls.
 */
#include "componentvalidation.h"

#include "boardlimits.h"
#include "objectidentity.h"

#include <QSet>
#include <QUrl>

#include <cmath>

namespace ComponentLibrary {

namespace {

// Whitespace alone counts as missing, so an ID of three spaces is reported just like an empty one.
bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}

// NaN and both infinities fail, on either axis.
bool isFinitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Pages count from 1, and -1 is the one negative value let through; 0 and -2 both fail.
bool isValidPage(qint32 page) {
    return page == -1 || page > 0;
}

// Checks one trimmed id against those seen before; remembers it when new. Returns false for a duplicate.
bool rememberUnique(QSet<QString> &seen, const QString &trimmed) {
    if (seen.contains(trimmed))
        return false;
    seen.insert(trimmed);
    return true;
}

} // namespace

// The length is taken from the untrimmed text, so surrounding spaces count: 78 letters with two
// spaces on each side make 82 units and fail.
bool isValidPadNetName(const QString &name) {
    if (isBlank(name) || name.size() > 80)
        return false;
    // isPrint rejects exactly the control, format, surrogate, private-use and unassigned categories.
    for (const QChar unit : name) {
        // A character beyond the Basic Multilingual Plane is stored as two surrogate units, so a
        // single emoji is enough to reject the name.
        if (!unit.isPrint())
            return false;
    }
    return true;
}

// Looks at the component alone; whether a footprint really offers its pins is left to
// validateDefinitionSnapshot. The messages follow the order of the checks, so a new check changes
// the order callers see.
QStringList validateComponentDefinition(const ComponentDefinition &definition) {
    QStringList problems;
    if (isBlank(definition.id))
        problems << QStringLiteral("Component ID is required.");
    if (isBlank(definition.version))
        problems << QStringLiteral("Component version is required.");
    if (isBlank(definition.display_name))
        problems << QStringLiteral("Component display name is required.");
    // The membership test is reached only with a default ID present, so a missing one gives one
    // message and not two.
    if (isBlank(definition.default_footprint_id))
        problems << QStringLiteral("Default footprint ID is required.");
    else if (!definition.compatible_footprint_ids.contains(definition.default_footprint_id))
        problems << QStringLiteral("Default footprint must be listed as compatible.");
    if (definition.pins.isEmpty())
        problems << QStringLiteral("At least one component pin is required.");

    // IDs and numbers have separate sets, because a pin with ID "1" and number "1" is no clash.
    // Only trimmed text is stored, so "A1" and " A1 " count as duplicates.
    QSet<QString> pinIds;
    QSet<QString> pinNumbers;
    for (const ComponentPin &pin : definition.pins) {
        const QString id = pin.id.trimmed();
        // An empty ID is reported but never stored, so two pins without IDs give this message
        // twice and no duplicate message.
        if (id.isEmpty())
            problems << QStringLiteral("Every pin requires an ID.");
        else if (!rememberUnique(pinIds, id))
            problems << QStringLiteral("Duplicate pin ID: ") + id;
        const QString number = pin.number.trimmed();
        if (number.isEmpty())
            problems << QStringLiteral("Every pin requires a number.");
        else if (!rememberUnique(pinNumbers, number))
            problems << QStringLiteral("Duplicate pin number: ") + number;
    }

    QSet<QString> datasheetIds;
    for (const DatasheetReference &datasheet : definition.datasheets) {
        const QString id = datasheet.id.trimmed();
        if (id.isEmpty())
            problems << QStringLiteral("Every datasheet requires an ID.");
        else if (!rememberUnique(datasheetIds, id))
            problems << QStringLiteral("Duplicate datasheet ID: ") + id;
        // Either source is enough. The ID is appended to tell datasheets apart; it is empty when
        // the ID itself was missing.
        if (isBlank(datasheet.official_url) && isBlank(datasheet.local_cache_key))
            problems << QStringLiteral("Datasheet requires an official URL or local cache key: ") + id;
        // A datasheet known only by its cache key skips the URL check.
        if (!isBlank(datasheet.official_url)) {
            // Tolerant parsing takes "example.com/a.pdf" as a valid relative URL, so the separate
            // scheme test is what rejects an address without "https:" or the like.
            const QUrl url(datasheet.official_url, QUrl::TolerantMode);
            if (!url.isValid() || url.scheme().isEmpty())
                problems << QStringLiteral("Invalid datasheet URL: ") + id;
        }
        // One message covers all three page fields, however many of them are wrong.
        if (!isValidPage(datasheet.pinout_page) || !isValidPage(datasheet.package_dimensions_page) ||
            !isValidPage(datasheet.recommended_footprint_page))
            problems << QStringLiteral("Datasheet page numbers must be -1 or positive: ") + id;
    }

    QSet<QString> assetKeys;
    for (const QString &key : definition.image_asset_keys) {
        const QString trimmed = key.trimmed();
        if (trimmed.isEmpty())
            problems << QStringLiteral("Component image asset key cannot be empty.");
        else if (!rememberUnique(assetKeys, trimmed))
            problems << QStringLiteral("Duplicate component image asset key: ") + trimmed;
    }
    return problems;
}

// Checks the footprint alone, with lengths in millimetres. Each pad goes through all its checks
// even after one fails, so a single pad can add several messages.
QStringList validateFootprintDefinition(const FootprintDefinition &footprint) {
    QStringList problems;
    if (isBlank(footprint.id))
        problems << QStringLiteral("Footprint ID is required.");
    if (isBlank(footprint.version))
        problems << QStringLiteral("Footprint version is required.");
    if (isBlank(footprint.display_name))
        problems << QStringLiteral("Footprint display name is required.");
    if (isBlank(footprint.package_name))
        problems << QStringLiteral("Package name is required.");
    if (!isFinitePositiveSize(footprint.body_size_mm))
        problems << QStringLiteral("Footprint body size must be positive.");
    if (footprint.pads.isEmpty())
        problems << QStringLiteral("At least one footprint pad is required.");

    // The set outlives the loop because the PIN 1 check after it looks its pad up here.
    QSet<QString> padIds;
    for (const FootprintPad &pad : footprint.pads) {
        const QString id = pad.id.trimmed();
        if (id.isEmpty())
            problems << QStringLiteral("Every pad requires an ID.");
        else if (!rememberUnique(padIds, id))
            problems << QStringLiteral("Duplicate pad ID: ") + id;
        if (isBlank(pad.pin_number))
            problems << QStringLiteral("Every pad requires a pin number: ") + id;
        if (!isFinitePoint(pad.center_mm))
            problems << QStringLiteral("Pad center must be finite: ") + id;
        // Kept for the drill check below: comparing a drill with an unusable size would only add a
        // second, misleading message about the same mistake.
        const bool sizeValid = isFinitePositiveSize(pad.size_mm);
        if (!sizeValid)
            problems << QStringLiteral("Pad size must be positive: ") + id;
        else if (std::max(pad.size_mm.width(), pad.size_mm.height()) > kLargestCopperFeatureMillimeters)
            problems << QStringLiteral("Pad size must be at most %1 mm, the largest a board can be: ")
                                .arg(kLargestCopperFeatureMillimeters) +
                            id;
        if (!std::isfinite(pad.rotation_degrees))
            problems << QStringLiteral("Pad rotation must be finite: ") + id;
        // Both 0 and 0.5 are allowed. The isfinite test is needed because NaN is neither below 0
        // nor above 0.5 and would slip through the range test.
        const double ratio = pad.roundrect_radius_ratio;
        if (!std::isfinite(ratio) || ratio < 0.0 || ratio > 0.5)
            problems << QStringLiteral("Pad corner radius ratio must be in [0, 0.5]: ") + id;
        // A diameter of 0 is accepted and skips the size comparison. Any other drill must be
        // smaller than the pad's shorter side: on a 2.0 by 1.2 mm pad, 1.1 passes and 1.2 fails.
        const double drill = pad.drill_diameter_mm;
        if (!std::isfinite(drill) || drill < 0.0)
            problems << QStringLiteral("Pad drill diameter is invalid: ") + id;
        else if (drill > 0.0 && sizeValid && drill >= std::min(pad.size_mm.width(), pad.size_mm.height()))
            problems << QStringLiteral("Pad drill must be smaller than the copper pad: ") + id;
    }
    if (!isBlank(footprint.pin_one_pad_id) && !padIds.contains(footprint.pin_one_pad_id))
        problems << QStringLiteral("PIN 1 pad ID does not exist in the footprint.");
    return problems;
}

// Runs both definitions' own checks first, then the cross-checks. The cross-checks run even if the
// first ones found problems, so one mistake can show up in both groups.
QStringList validateDefinitionSnapshot(const DefinitionSnapshot &snapshot) {
    const ComponentDefinition &component = snapshot.component;
    const FootprintDefinition &footprint = snapshot.footprint;
    QStringList problems;
    prefixEach(problems, validateComponentDefinition(component), QStringLiteral("Component: "));
    prefixEach(problems, validateFootprintDefinition(footprint), QStringLiteral("Footprint: "));
    if (!component.compatible_footprint_ids.contains(footprint.id))
        problems << QStringLiteral("Selected footprint is not compatible with the component.");

    // Pins and pads are matched in both directions through two sets. With pins 1 and 2 and pads
    // numbered 1, 1 and 3, pad 3 is reported as unknown and pin 2 as having no pad; the two pads
    // sharing pin 1 are fine.
    QSet<QString> pinNumbers;
    for (const ComponentPin &pin : component.pins)
        pinNumbers.insert(pin.number);
    QSet<QString> padPinNumbers;
    for (const FootprintPad &pad : footprint.pads) {
        padPinNumbers.insert(pad.pin_number);
        if (!pinNumbers.contains(pad.pin_number))
            problems << QStringLiteral("Footprint pad references unknown component pin: ") + pad.pin_number;
    }
    for (const ComponentPin &pin : component.pins) {
        if (!padPinNumbers.contains(pin.number))
            problems << QStringLiteral("Component pin has no footprint pad: ") + pin.number;
    }

    // The reference is optional; once given, it must name one of the component's own datasheets.
    if (!isBlank(footprint.source_document_reference)) {
        bool found = false;
        for (const DatasheetReference &datasheet : component.datasheets) {
            if (datasheet.id == footprint.source_document_reference) {
                found = true;
                break;
            }
        }
        if (!found)
            problems << QStringLiteral("Footprint source document references a missing datasheet: ") +
                            footprint.source_document_reference;
    }
    return problems;
}

// Checks the placement and the confirmed nets against the snapshot the instance carries, so the
// result depends on no library lookup.
QStringList validateComponentInstance(const ComponentInstance &instance) {
    QStringList problems;
    if (isBlank(instance.id))
        problems << QStringLiteral("Component instance ID is required.");
    if (isBlank(instance.reference_designator))
        problems << QStringLiteral("Reference designator is required.");
    if (isBlank(instance.layer_id))
        problems << QStringLiteral("CAD layer ID is required.");
    if (instance.board_side == BoardSide::UNSPECIFIED)
        problems << QStringLiteral("Board side is required.");
    if (!isFinitePoint(instance.position_mm))
        problems << QStringLiteral("Component position must be finite.");
    if (!std::isfinite(instance.rotation_degrees))
        problems << QStringLiteral("Component rotation must be finite.");

    // Pad IDs are collected up front so that each confirmed net needs one lookup instead of a walk
    // over all pads.
    QSet<QString> padIds;
    for (const FootprintPad &pad : instance.definition_snapshot.footprint.pads)
        padIds.insert(pad.id);
    // The two tests are independent: an entry with an unknown pad and a bad name gives two
    // messages, both naming the pad and not the net.
    for (auto it = instance.confirmed_pad_nets.cbegin(); it != instance.confirmed_pad_nets.cend(); ++it) {
        if (!padIds.contains(it.key()))
            problems << QStringLiteral("PAD net references a missing pad: ") + it.key();
        if (!isValidPadNetName(it.value()))
            problems << QStringLiteral("Invalid PAD net name: ") + it.key();
    }
    prefixEach(problems, validateDefinitionSnapshot(instance.definition_snapshot), QStringLiteral("Definition: "));
    return problems;
}

} // namespace ComponentLibrary
