/*
 * Checks the contents of a project's layers while they are still JSON, and gathers the IDs found
 * there for later lookups. validateLayerKindsAndUnderlays fills the layer kinds first and then
 * checks the underlays against them. examineLayerPart looks at one part of a layer's lists as a
 * whole, examineLayerRun at a piece of one list; both leave their results in that layer's
 * LayerFindings and do not touch the shared indexes. takeLayerContents then goes through the
 * finished findings from front to back, moves them into the indexes and reports the first problem
 * it meets. The format version in the indexes decides which copper features a file may use.
 */
#include "cadobjectjson.h"
#include "copperarea.h"
#include "projectjsonfields.h"
#include "projectvalidationstages.h"

#include <cmath>
#include <limits>
#include <vector>

namespace ProjectValidation {

namespace {

// Inclusive, and applied to the absolute value: 15.0 and -15.0 both pass.
constexpr double kMaximumUnderlayRotationDegrees = 15.0;
// The message in validateUnderlay repeats these two limits as text, so change both together.
constexpr qsizetype kMinimumFitPoints = 4;
constexpr qsizetype kMaximumFitPoints = 64;
// Inclusive; it also keeps out zero and negative diameters.
constexpr double kMinimumHoleDiameterMm = 0.001;
// Counted in QString's UTF-16 units, not in bytes.
constexpr qsizetype kMaximumCopperNetLength = 80;
// Both clearance limits are inclusive and are repeated as text in the message of
// validateCopperArea.
constexpr double kMinimumGroundClearanceMm = 0.05;
constexpr double kMaximumGroundClearanceMm = 10.0;

// A missing key gives an undefined value, which is not a double, so an absent number fails here
// just as null or a text does. Callers that allow absence test contains() first.
bool isFiniteNumber(const QJsonValue &value) {
    return value.isDouble() && std::isfinite(value.toDouble());
}

// Absent, null and a number such as 1 all count as false. A flag of the wrong type is therefore
// invisible here and has to be refused through isBadFlag beforehand.
bool isTrue(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// Present and not a Boolean.
bool isBadFlag(const QJsonObject &object, const char *key) {
    return object.contains(QLatin1String(key)) && !object.value(QLatin1String(key)).isBool();
}

// Makes comparisons independent of case and outer spaces: " cad " becomes "CAD".
QString normalizedText(const QJsonObject &object, const QString &key) {
    return textOf(object, key).trimmed().toUpper();
}

// Checks the photo settings of one layer. The values are examined even when no underlay is
// selected, but then they must be neutral: zero offset, zero rotation, pivot 0 and no fit points.
// The last step looks the underlay up in indexes.layerKinds, so the kinds of the whole project
// must be filled in before the first call.
bool validateUnderlay(const QJsonObject &layer, const Indexes &indexes, QString *error) {
    const QString underlay = textOf(layer, QStringLiteral("photo_underlay_layer_id"));
    const QJsonArray fit = arrayOf(layer, QStringLiteral("photo_underlay_fit_points"));

    // A missing key leaves its 0.0 in place, so that absent and zero mean the same in the test
    // after the loop.
    double offset[2] = {0.0, 0.0};
    const char *const offsetKeys[2] = {"photo_underlay_offset_x", "photo_underlay_offset_y"};
    for (int i = 0; i < 2; ++i) {
        const QString key = QLatin1String(offsetKeys[i]);
        if (!layer.contains(key))
            continue;
        if (!isFiniteNumber(layer.value(key)))
            return fail(error, QStringLiteral("CAD photo offset '%1' must be finite.").arg(key));
        offset[i] = layer.value(key).toDouble();
    }
    // Explicit zeros pass without a Crop, because the layer writer puts both offsets into each
    // layer record whether a photo is selected or not.
    if (underlay.isEmpty() && (offset[0] != 0.0 || offset[1] != 0.0))
        return fail(error, QStringLiteral("CAD photo offset requires a selected Crop layer."));

    // value() alone cannot tell an absent key from an unsuitable value in the tests below, hence
    // the separate contains() calls: absent is accepted, null or a text is not.
    const QJsonValue rotation = layer.value(QLatin1String("photo_underlay_rotation_degrees"));
    const QJsonValue pivot = layer.value(QLatin1String("photo_underlay_rotation_pivot"));
    const bool hasRotation = layer.contains(QLatin1String("photo_underlay_rotation_degrees"));
    const bool hasPivot = layer.contains(QLatin1String("photo_underlay_rotation_pivot"));
    qint32 pivotValue = 0;
    const bool rotationOk =
        !hasRotation || (isFiniteNumber(rotation) && std::abs(rotation.toDouble()) <= kMaximumUnderlayRotationDegrees);
    // pivotValue is looked at only after integerValue has succeeded. The accepted pivots are 0 to
    // 4.
    const bool pivotOk =
        !hasPivot || (ProjectJson::integerValue(pivot, &pivotValue) && pivotValue >= 0 && pivotValue <= 4);
    if (!rotationOk || !pivotOk)
        return fail(error, QStringLiteral("CAD photo rotation or pivot is invalid."));
    // Values that are present have proved valid by now, so the fallbacks of 0 stand for absent
    // keys alone.
    if (underlay.isEmpty()) {
        const double rotationValue = hasRotation ? rotation.toDouble() : 0.0;
        if (rotationValue != 0.0 || ProjectJson::integer(layer, "photo_underlay_rotation_pivot", 0) != 0)
            return fail(error, QStringLiteral("CAD photo rotation requires a selected Crop layer."));
    }

    // An absent or empty list means that there is no fit. Otherwise 3 pairs are refused, 4 and 64
    // are accepted and 65 are refused.
    if (!fit.isEmpty()) {
        if (underlay.isEmpty() || fit.size() < kMinimumFitPoints || fit.size() > kMaximumFitPoints)
            return fail(error, QStringLiteral("CAD photo fit requires a Crop and 4 to 64 point pairs."));
        for (const QJsonValue &entry : fit) {
            if (!entry.isObject())
                return fail(error, QStringLiteral("CAD photo fit point must be an object."));
            const QJsonObject point = entry.toObject();
            // All four coordinates are required; a missing one is undefined and fails the number
            // test.
            for (const char *key : {"photo_x", "photo_y", "cad_x", "cad_y"}) {
                if (!isFiniteNumber(point.value(QLatin1String(key))))
                    return fail(error, QStringLiteral("CAD photo fit point has invalid coordinates."));
            }
        }
    }

    // Without an underlay there is no reference to resolve, so the kind of the layer does not
    // matter.
    if (underlay.isEmpty())
        return true;
    // An ID that names no layer yields an empty kind and is refused by the same comparison. The
    // stored kinds are already trimmed and in upper case, so they can be compared directly.
    if (normalizedText(layer, QStringLiteral("layer_kind")) != QLatin1String("CAD") ||
        indexes.layerKinds.value(underlay) != QLatin1String("CROP"))
        return fail(error, QStringLiteral("CAD photo underlay '%1' must reference a Crop layer.").arg(underlay));
    return true;
}

// Holes are accepted on a BOARD_OUTLINE layer alone; an empty list passes on any layer. The
// various faults of a hole share one message that names the layer, not the hole.
bool validateMechanicalHoles(const QJsonObject &layer, const QString &layerId, QString *error) {
    const bool outlineLayer =
        normalizedText(layer, QStringLiteral("gerber_layer_type")) == QLatin1String("BOARD_OUTLINE");
    QSet<QString> holeIds;
    for (const QJsonValue &entry : arrayOf(layer, QStringLiteral("mechanical_holes"))) {
        // Each later condition can only turn this from true to false, so one test at the end of
        // the loop body covers them all.
        bool valid = entry.isObject() && outlineLayer;
        QString id;
        if (valid) {
            const QJsonObject hole = entry.toObject();
            id = textOf(hole, QStringLiteral("id"));
            // Blankness is judged on the trimmed ID but uniqueness on the ID as written, so "H1"
            // and "H1 " count as two holes.
            valid = !id.trimmed().isEmpty() && !holeIds.contains(id);
            for (const char *key : {"x", "y", "diameter_mm"})
                valid = valid && isFiniteNumber(hole.value(QLatin1String(key)));
            // Read only after the loop above has shown that the diameter is a finite number.
            valid = valid && hole.value(QLatin1String("diameter_mm")).toDouble() >= kMinimumHoleDiameterMm;
        }
        if (!valid)
            return fail(error, QStringLiteral("Invalid mechanical NPTH hole on layer '%1'.").arg(layerId));
        holeIds.insert(id);
    }
    return true;
}

// Checks the per-contact settings of one copper area. An override names its contact by a key of
// the form "prefix:id" and carries a mode of 0, 1 or 2; a key may occur once in the list. The
// caller has already required format 0.22, while area contacts need 0.23.
bool validateContactOverrides(const QJsonObject &area, const QJsonArray &overrides, const Indexes &indexes,
                              QString *error) {
    static const QSet<QString> kPrefixes = {QStringLiteral("trace"), QStringLiteral("pad"), QStringLiteral("footprint"),
                                            QStringLiteral("via"), QStringLiteral("area")};
    const QString invalid = QStringLiteral("Invalid or duplicate copper contact override.");
    const QString areaId = textOf(area, QStringLiteral("id"));
    QSet<QString> keys;
    for (const QJsonValue &entry : overrides) {
        if (!entry.isObject())
            return fail(error, invalid);
        const QJsonObject override = entry.toObject();
        const QString key = textOf(override, QStringLiteral("key"));
        // The first colon divides the key: in "pad:P1" it stands at 3, giving the prefix "pad" and
        // the rest "P1". Refused are "pad" (-1), ":P1" (0) and "pad:" (3, the last position).
        // Further colons belong to the rest.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon <= 0 || colon == key.size() - 1 || key.contains(QChar(0x000A)) || key.contains(QChar(0x000D)))
            return fail(error, invalid);
        const QString prefix = key.left(colon);
        // Prefixes are compared exactly, so "Pad:P1" is refused.
        if (!kPrefixes.contains(prefix) || keys.contains(key))
            return fail(error, invalid);
        const QJsonValue mode = override.value(QLatin1String("mode"));
        if (!mode.isDouble())
            return fail(error, invalid);
        // The floor comparison lets whole numbers through only: 1.5 has the floor 1 and fails.
        // With the range that leaves 0, 1 and 2.
        const double modeValue = mode.toDouble();
        if (!std::isfinite(modeValue) || std::floor(modeValue) != modeValue || modeValue < 0.0 || modeValue > 2.0)
            return fail(error, invalid);
        // An area cannot be in contact with itself: in the area "A1" the key "area:A1" is refused.
        if (prefix == QLatin1String("area") && (!atLeast(indexes, 23) || key.mid(colon + 1) == areaId))
            return fail(error, QStringLiteral("Area contacts require another area and format 0.23."));
        keys.insert(key);
    }
    return true;
}

// Checks one copper area or void against its layer and the format version. The features build on
// each other: contact rules need explicit rules, explicit rules need a ground plane, and a ground
// plane needs a copper layer. Their oldest formats are 0.18 for ground planes, 0.19 for voids,
// 0.20 for explicit rules and 0.22 for contact rules.
bool validateCopperArea(const QJsonObject &layer, const QJsonObject &area, const Indexes &indexes, QString *error) {
    // Compared as written here, without trimming or change of case.
    const QString gerberType = textOf(layer, QStringLiteral("gerber_layer_type"));
    const bool copperLayer = gerberType == QLatin1String("COPPER");

    // Wrong types must be refused before isTrue is asked, since it would read them as false and
    // the checks that depend on the flag would be skipped. The same holds for the two flags below.
    if (isBadFlag(area, "copper_void"))
        return fail(error, QStringLiteral("Invalid copper_void flag."));
    if (isTrue(area, "copper_void")) {
        const QJsonValue points = area.value(QLatin1String("void_points"));
        // The area is parsed for its geometry last, once the cheaper conditions hold.
        if (!atLeast(indexes, 19) || !copperLayer || !points.isArray() || !readCopperArea(area).isValidVoid())
            return fail(error, QStringLiteral("Copper void requires valid geometry, copper layer and format 0.19."));
        // The elements are examined in the JSON itself, because the parsed area no longer shows
        // what type a coordinate had. toObject() on something else gives an empty object, so p may
        // be built before isObject() is tested.
        for (const QJsonValue &point : points.toArray()) {
            const QJsonObject p = point.toObject();
            if (!point.isObject() || !p.value(QLatin1String("x")).isDouble() || !p.value(QLatin1String("y")).isDouble())
                return fail(error, QStringLiteral("Invalid copper void point."));
        }
    }

    if (isBadFlag(area, "ground_plane"))
        return fail(error, QStringLiteral("Invalid ground_plane flag."));
    if (isBadFlag(area, "explicit_copper_rules"))
        return fail(error, QStringLiteral("Invalid explicit copper rules flag."));
    const bool groundPlane = isTrue(area, "ground_plane");
    const bool explicitRules = isTrue(area, "explicit_copper_rules");

    if (area.contains(QLatin1String("copper_contact_rules"))) {
        const QJsonValue rules = area.value(QLatin1String("copper_contact_rules"));
        // Once the rules are present, both auto_refill and overrides are required; an empty
        // overrides array is enough.
        if (!atLeast(indexes, 22) || !groundPlane || !explicitRules || !rules.isObject())
            return fail(error, QStringLiteral("Copper contacts require managed copper and format 0.22."));
        const QJsonObject settings = rules.toObject();
        if (!settings.value(QLatin1String("auto_refill")).isBool() ||
            !settings.value(QLatin1String("overrides")).isArray())
            return fail(error, QStringLiteral("Invalid copper contact settings."));
        if (!validateContactOverrides(area, settings.value(QLatin1String("overrides")).toArray(), indexes, error))
            return false;
    }

    if (explicitRules) {
        const QJsonValue net = area.value(QLatin1String("copper_net"));
        // An empty net passes. Outer spaces are refused rather than trimmed, so "GND " fails where
        // "GND" is accepted.
        const bool netOk = net.isString() && net.toString() == net.toString().trimmed() &&
                           net.toString().size() <= kMaximumCopperNetLength;
        if (!atLeast(indexes, 20) || !groundPlane || !netOk)
            return fail(error, QStringLiteral("Explicit copper rules require format 0.20 and a valid net."));
    }

    if (groundPlane) {
        const bool innerSide = textOf(layer, QStringLiteral("gerber_layer_side")) == QLatin1String("INNER");
        // Explicit rules lift the restriction to inner layers: a ground plane on another side is
        // accepted with them and refused without.
        if (!atLeast(indexes, 18) || !copperLayer || (!innerSide && !explicitRules))
            return fail(error,
                        QStringLiteral("GND planes require an INNER copper layer and project format 0.18 or later."));
    }

    // Checked whenever the key is present, even if the area is not a ground plane.
    if (area.contains(QLatin1String("ground_clearance_mm"))) {
        const QJsonValue clearance = area.value(QLatin1String("ground_clearance_mm"));
        if (!isFiniteNumber(clearance) || clearance.toDouble() < kMinimumGroundClearanceMm ||
            clearance.toDouble() > kMaximumGroundClearanceMm)
            return fail(error, QStringLiteral("GND clearance must be between 0.05 and 10 mm."));
    }
    return true;
}

// Hands on the answer of fail, so that a finder can refuse an object in a single return statement.
bool duplicateObject(QString *error, const QString &layerId, const char *kind, const QString &id) {
    // The three texts are filled in by one arg call, so a "%2" inside a layer ID is not taken for
    // a placeholder.
    return fail(
        error,
        QStringLiteral("Project layer '%1' contains duplicate %2 ID '%3'.").arg(layerId, QLatin1String(kind), id));
}

// A path of n points has n - 1 segments: 5 points give 4, while 0 or 1 point gives 0. The count is
// limited to the range of int before it is narrowed.
int segmentCount(const QJsonObject &trace) {
    const qsizetype points = arrayOf(trace, QStringLiteral("points")).size();
    return points < 2 ? 0 : int(qMin<qsizetype>(points - 1, std::numeric_limits<int>::max()));
}

// Records a trace's segment count under its ID. A trace without an ID is accepted and leaves no
// entry. The map belongs to one layer, so the same ID on another layer is not a duplicate.
bool findTrace(const QJsonObject &trace, const QString &layerId, QHash<QString, int> *traces, QString *error) {
    const QString id = textOf(trace, QStringLiteral("id"));
    if (id.isEmpty())
        return true;
    if (traces->contains(id))
        return duplicateObject(error, layerId, "trace", id);
    traces->insert(id, segmentCount(trace));
    return true;
}

// A pad without an ID is accepted but cannot be looked up later.
bool findPad(const QJsonObject &pad, const QString &layerId, QSet<QString> *pads, QString *error) {
    const QString id = textOf(pad, QStringLiteral("id"));
    if (id.isEmpty())
        return true;
    if (pads->contains(id))
        return duplicateObject(error, layerId, "pad", id);
    pads->insert(id);
    return true;
}

// The ID and the link are recorded independently: a VIA without an ID still contributes its link,
// and one without a link is stored with an empty link text.
bool findVia(const QJsonObject &via, const QString &layerId, LayerFindings *found, QString *error) {
    const QString id = textOf(via, QStringLiteral("id"));
    const QString link = textOf(via, QStringLiteral("inter_layer_link_id"));
    if (!id.isEmpty() && found->viaLinkIds.contains(id))
        return duplicateObject(error, layerId, "VIA", id);
    if (!id.isEmpty())
        found->viaLinkIds.insert(id, link);
    // Several VIAs may name the same link; the set keeps it once and this is not an error.
    if (!link.isEmpty())
        found->linkedViaIds.insert(link);
    return true;
}

// Each element in order, up to the first that is refused.
template <typename Elements, typename Find> bool findEach(const Elements &elements, const Find &find) {
    for (const auto &element : elements) {
        // A JSON array yields values and a run yields ready objects; elementObject lets one finder
        // serve both.
        if (!find(elementObject(element)))
            return false;
    }
    return true;
}

// Takes the whole list at once. examineLayerRun applies the same per-element finder to pieces, so
// a rule changed in findTrace holds for both ways.
bool findTraces(const QJsonObject &layer, const QString &layerId, QHash<QString, int> *traces, QString *error) {
    return findEach(arrayOf(layer, QStringLiteral("traces")),
                    [&](const QJsonObject &trace) { return findTrace(trace, layerId, traces, error); });
}

bool findPads(const QJsonObject &layer, const QString &layerId, QSet<QString> *pads, QString *error) {
    return findEach(arrayOf(layer, QStringLiteral("pads")),
                    [&](const QJsonObject &pad) { return findPad(pad, layerId, pads, error); });
}

bool findVias(const QJsonObject &layer, const QString &layerId, LayerFindings *found, QString *error) {
    return findEach(arrayOf(layer, QStringLiteral("vias")),
                    [&](const QJsonObject &via) { return findVia(via, layerId, found, error); });
}

// Areas and voids share one set of IDs within the layer, so a void "A1" beside an area "A1" is a
// duplicate. Only the areas that are not voids go into the result.
bool findCopperAreas(const QJsonObject &layer, const QString &layerId, const Indexes &indexes, QSet<QString> *areas,
                     QString *error) {
    QSet<QString> areaAndVoidIds;
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("copper_areas"))) {
        const QJsonObject area = element.toObject();
        if (!validateCopperArea(layer, area, indexes, error))
            return false;
        const QString id = textOf(area, QStringLiteral("id"));
        // An area without an ID has still been validated above; it is merely left out of the
        // index.
        if (id.isEmpty())
            continue;
        if (areaAndVoidIds.contains(id))
            return duplicateObject(error, layerId, "copper area", id);
        areaAndVoidIds.insert(id);
        if (!isTrue(area, "copper_void"))
            areas->insert(id);
    }
    return true;
}

} // namespace

// The indexes are only read, for the format version.
void examineLayerPart(const QJsonObject &layer, LayerPart part, const PictureExtents &pictures, const Indexes &indexes,
                      LayerFindings *found) {
    const QString layerId = textOf(layer, QStringLiteral("id"));
    // Each part has its own flag and text, so a failure in one part neither hides nor overwrites
    // the result of another.
    QString *error = &found->error[part];
    bool &ok = found->ok[part];
    switch (part) {
    case Holes:
        ok = validateMechanicalHoles(layer, layerId, error);
        break;
    case Traces:
        ok = findTraces(layer, layerId, &found->traceSegments, error);
        break;
    case Pads:
        ok = findPads(layer, layerId, &found->padIds, error);
        break;
    case Vias:
        ok = findVias(layer, layerId, found, error);
        break;
    case Sizes:
        ok = validateObjectSizes(layer, layerId, pictures.extentPixels(layerId), error);
        break;
    case Areas:
        ok = findCopperAreas(layer, layerId, indexes, &found->copperAreaIds, error);
        break;
    case kLayerPartCount:
        break;
    }
}

// Names the lists that examineLayerRun accepts. The list is built on the first call and lives
// until the program ends, so the returned reference stays valid.
const QStringList &runListKeys() {
    static const QStringList keys = {QStringLiteral("pads"), QStringLiteral("traces"), QStringLiteral("vias")};
    return keys;
}

// Examines a piece of one list. IDs collect in found from call to call, which is how a duplicate
// is noticed when its two objects lie in different runs. The runs of a list must come in their
// written order if the first problem is to be the one reported.
void examineLayerRun(const QJsonObject &layer, const QString &list, const QList<QJsonObject> &run,
                     const PictureExtents &pictures, LayerFindings *found) {
    const QString layerId = textOf(layer, QStringLiteral("id"));
    const bool traces = list == QLatin1String("traces");
    const bool pads = list == QLatin1String("pads");
    // Another list name leaves the findings as they were.
    if (!traces && !pads && list != QLatin1String("vias"))
        return;
    const LayerPart part = traces ? Traces : pads ? Pads : Vias;
    // The flag has to be true before the first run. After a refusal it stays false, and later runs
    // of that list add no more IDs and do not replace the message.
    if (found->ok[part]) {
        QString *error = &found->error[part];
        found->ok[part] = findEach(run, [&](const QJsonObject &element) {
            if (traces)
                return findTrace(element, layerId, &found->traceSegments, error);
            if (pads)
                return findPad(element, layerId, &found->padIds, error);
            return findVia(element, layerId, found, error);
        });
    }
    // Sizes are judged even when the IDs have failed. Each list has its own slot (traces 0, pads
    // 1, vias 2), the order in which takeLayerContents reports them. An empty text means no
    // problem so far, so the first one is kept.
    QString &sizeError = found->runSizeError[traces ? 0 : pads ? 1 : 2];
    if (sizeError.isEmpty())
        validateObjectSizes(layer, layerId, pictures.extentPixels(layerId), list, run, &sizeError);
}

// Two passes are needed because an underlay may name a layer that is written further down: a CAD
// layer at position 0 can refer to a Crop at position 1.
bool validateLayerKindsAndUnderlays(const QJsonObject &root, Indexes *indexes, QString *error) {
    const QJsonArray layers = arrayOf(root, QStringLiteral("layers"));
    for (const QJsonValue &entry : layers) {
        const QJsonObject layer = entry.toObject();
        const QString id = textOf(layer, QStringLiteral("id"));
        // Stored in normalized form, so that "Crop" in the file matches the "CROP" that
        // validateUnderlay looks for.
        const QString kind = normalizedText(layer, QStringLiteral("layer_kind"));
        indexes->layerIds.insert(id);
        indexes->layerKinds.insert(id, kind);
        if (kind == QLatin1String("CAD"))
            indexes->cadLayerIds.insert(id);
    }
    for (const QJsonValue &entry : layers) {
        if (!validateUnderlay(entry.toObject(), *indexes, error))
            return false;
    }
    return true;
}

// Expects one entry of findings for each layer of head, at the same position. The entries are
// moved from and so can be taken just once. When the answer is false, the indexes keep the layers
// taken so far and some of the failing one.
bool takeLayerContents(const QJsonObject &head, const PictureExtents &pictures, std::vector<LayerFindings> &findings,
                       Indexes *indexes, QString *error) {
    // A picture problem is reported ahead of the problems of any layer.
    if (!pictures.validate(head, error))
        return false;
    const QJsonArray layers = arrayOf(head, QStringLiteral("layers"));
    // The findings are taken in layer order and, within a layer, in the order of the parts, so that the first
    // problem reported is the one a look from front to back would meet first.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        LayerFindings &found = findings[size_t(i)];
        const QJsonObject layer = layers.at(i).toObject();
        const QString layerId = textOf(layer, QStringLiteral("id"));
        // Answers true when the part was refused and copies its text to the caller's error on the
        // way.
        const auto failed = [&](LayerPart part) {
            if (found.ok[part])
                return false;
            fail(error, found.error[part]);
            return true;
        };
        indexes->layerObjects.insert(layerId, layer);
        if (failed(Holes))
            return false;
        indexes->synchronizationGroups.insert(layerId, textOf(layer, QStringLiteral("synchronization_group_id")));
        indexes->traceSegments.insert(layerId, std::move(found.traceSegments));
        if (failed(Traces))
            return false;
        indexes->padIds.insert(layerId, std::move(found.padIds));
        if (failed(Pads))
            return false;
        indexes->viaLinkIds.insert(layerId, std::move(found.viaLinkIds));
        // The links go into one set for the whole project, whereas the other findings are filed
        // under their layer's ID.
        indexes->linkedViaIds.unite(found.linkedViaIds);
        if (failed(Vias) || failed(Sizes))
            return false;
        // Size problems found run by run come after those of the Sizes part and before the copper
        // areas.
        for (const QString &problem : found.runSizeError) {
            if (!problem.isEmpty())
                return fail(error, problem);
        }
        indexes->copperAreaIds.insert(layerId, std::move(found.copperAreaIds));
        if (failed(Areas))
            return false;
    }
    return true;
}

} // namespace ProjectValidation
