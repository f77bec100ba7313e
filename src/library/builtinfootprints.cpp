/*
 * Builds the standard land patterns and one transistor in code, with pad positions in millimetres
 * around the origin, and merges them into a catalog by id and version. Fixed patterns are literal
 * pad tables; the QFP is computed from parameters and handed out only after checkStandardFootprint
 * accepts it. That check applies the general footprint rules first and then compares pad
 * rectangles in pairs, with a grid that drops pairs lying far apart. The definitions are built
 * anew on every call, so callers may change what they get.
 */
#include "builtinfootprints.h"

#include "componentvalidation.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ComponentLibrary {

namespace {

const QString kChipSource = QStringLiteral("Vishay 53017 rev. 2026-03-26, IPC-7351A land pattern");
const QString kBc817DatasheetId = QStringLiteral("datasheet.nexperia.bc817_series.rev8");
constexpr double kPadTolerance = 1e-9;

// Fills what the built-in patterns share and leaves the pad list empty for the caller. The PIN 1
// reference is fixed to "pad_1", the id makeBuiltinPad gives to number 1, so a pattern built on
// this needs a pad with that number.
FootprintDefinition baseFootprint(const QString &id, const QString &version, const QString &displayName,
                                  const QString &packageName, const QSizeF &body, const QString &source) {
    FootprintDefinition footprint;
    footprint.id = id;
    footprint.version = version;
    footprint.display_name = displayName;
    footprint.package_name = packageName;
    footprint.mount_technology = MountTechnology::SURFACE_MOUNT;
    footprint.body_size_mm = body;
    footprint.pin_one_pad_id = QStringLiteral("pad_1");
    footprint.source_document_reference = source;
    return footprint;
}

// The finite test is needed beside the sign test because infinity is greater than zero and would
// otherwise pass into the geometry.
bool allFinitePositive(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v) && v > 0.0; });
}

// Two pad envelopes overlap unless one of the four edge normals separates them (within the tolerance).
bool envelopesOverlap(const std::array<QPointF, 4> &a, const std::array<QPointF, 4> &b) {
    auto separatedOn = [&](const QPointF &edge) {
        // The axis is not scaled to unit length. Both pads' projections carry the same factor, so
        // comparing their intervals stays valid; only the distance that the tolerance stands for
        // changes with the edge length.
        const QPointF axis(-edge.y(), edge.x());
        double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
        for (const QPointF &p : a) {
            const double d = QPointF::dotProduct(p, axis);
            minA = std::min(minA, d);
            maxA = std::max(maxA, d);
        }
        for (const QPointF &p : b) {
            const double d = QPointF::dotProduct(p, axis);
            minB = std::min(minB, d);
            maxB = std::max(maxB, d);
        }
        // Intervals that merely touch count as separated, so pads sharing an edge do not overlap.
        return maxA <= minB + kPadTolerance || maxB <= minA + kPadTolerance;
    };
    for (const auto *envelope : {&a, &b}) {
        const auto &c = *envelope;
        // Opposite sides of a rectangle are parallel, so two adjacent edges of each pad give all
        // its normals. This relies on the corners being listed in order around the pad.
        if (separatedOn(c[1] - c[0]) || separatedOn(c[2] - c[1]))
            return false;
    }
    return true;
}

QRectF boundingBox(const std::array<QPointF, 4> &corners) {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const QPointF &p : corners) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Pairs (i < j) whose slightly grown bounding boxes share a cell of a uniform grid, sorted as the plain
// double loop visits them. Every pair that can coincide or overlap is among them: pads whose boxes are
// apart are separated on an edge normal too.
std::vector<std::pair<qsizetype, qsizetype>> candidatePairs(const QList<QRectF> &boxes) {
    const qsizetype count = boxes.size();
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    // Complete but quadratic fallback for boxes from which no usable grid can be made; it yields
    // the pairs already sorted and without duplicates.
    auto allPairs = [&]() {
        pairs.clear();
        for (qsizetype i = 0; i < count; ++i)
            for (qsizetype j = i + 1; j < count; ++j)
                pairs.emplace_back(i, j);
        return pairs;
    };
    if (count < 2)
        return pairs;

    // The top left corner of the common extent becomes the grid origin, which keeps the cell
    // indexes from going negative.
    QRectF extent = boxes.first();
    double sizeSum = 0.0;
    for (const QRectF &box : boxes) {
        extent = extent.united(box);
        sizeSum += std::max(box.width(), box.height());
    }
    // The cell edge is the mean of the boxes' longer sides, so a box of ordinary size touches only
    // a few cells.
    const double cell = sizeSum / double(count);
    // The limit of 1e9 cells per direction keeps each index within the 32 bits it gets in the
    // packed grid key, so two different cells cannot share a key.
    if (!std::isfinite(cell) || cell <= 0.0 || extent.width() / cell > 1e9 || extent.height() / cell > 1e9)
        return allPairs();

    constexpr qint64 kMaxCellsPerBox = 64;
    QHash<quint64, QList<qsizetype>> grid;
    QList<qsizetype> large; // boxes spanning many cells pair with every other box
    // Each box is entered in every cell it touches. For the 0402 chip the cell is about 0.73 wide:
    // pad 1 lies in column 0, while pad 2 starts 0.85 from the origin and lies in columns 1 and 2.
    // They share no cell, so the pair is never compared.
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF &box = boxes.at(i);
        const qint64 x0 = qint64(std::floor((box.left() - extent.left()) / cell));
        const qint64 x1 = qint64(std::floor((box.right() - extent.left()) / cell));
        const qint64 y0 = qint64(std::floor((box.top() - extent.top()) / cell));
        const qint64 y1 = qint64(std::floor((box.bottom() - extent.top()) / cell));
        // A box over 8 by 8 cells is still entered in the grid, one over 8 by 9 (72 cells) is not.
        // This bounds the work and memory one oversized pad can cause among many small ones.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerBox) {
            large.append(i);
            continue;
        }
        for (qint64 x = x0; x <= x1; ++x)
            for (qint64 y = y0; y <= y1; ++y)
                grid[(quint64(x) << 32) | quint64(quint32(y))].append(i);
    }
    // Two boxes that share several cells are paired once per cell here, and two large boxes are
    // paired twice below; the duplicates are removed at the end.
    for (const QList<qsizetype> &members : std::as_const(grid))
        for (qsizetype a = 0; a < members.size(); ++a)
            for (qsizetype b = a + 1; b < members.size(); ++b)
                pairs.emplace_back(std::min(members[a], members[b]), std::max(members[a], members[b]));
    for (const qsizetype i : std::as_const(large))
        for (qsizetype j = 0; j < count; ++j)
            if (j != i)
                pairs.emplace_back(std::min(i, j), std::max(i, j));
    // Sorting brings equal pairs together, as std::unique needs, and removes the arbitrary
    // iteration order of the hash, so that checkStandardFootprint reports its problems in a
    // repeatable order.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

} // namespace

// The size is given along the pad's own axes before the rotation about its centre: 0.7 x 0.6 at 90
// degrees covers 0.6 in X and 0.7 in Y. The pad id and the pin number both come from the number,
// and other definitions refer to them by that text.
FootprintPad makeBuiltinPad(qint32 number, const QPointF &center, const QSizeF &size, double rotationDegrees) {
    FootprintPad pad;
    pad.id = QStringLiteral("pad_%1").arg(number);
    pad.pin_number = QString::number(number);
    pad.shape = PadShape::ROUNDED_RECTANGLE;
    pad.center_mm = center;
    pad.size_mm = size;
    pad.rotation_degrees = rotationDegrees;
    pad.drill_diameter_mm = 0.0;
    pad.drill_plated = true;
    pad.roundrect_radius_ratio = 0.25;
    return pad;
}

FootprintDefinition makeChipFootprint(const QString &id, const QString &displayName, const QSizeF &bodySize,
                                      double padOffset, const QSizeF &padSize, const QString &sourceDocument) {
    // The version is part of the merge key. A catalog that already holds this id and version keeps
    // its own geometry, so changed pad dimensions reach it only under a new version. The display
    // name serves as the package name too.
    FootprintDefinition footprint =
        baseFootprint(id, QStringLiteral("2.0"), displayName, displayName, bodySize, sourceDocument);
    // The offset runs from the origin to a pad centre, so the gap between the pads is twice the
    // offset less the pad width. For 0402 that is 2 x 0.425 - 0.7 = 0.15 mm.
    footprint.pads = {makeBuiltinPad(1, QPointF(-padOffset, 0.0), padSize, 0.0),
                      makeBuiltinPad(2, QPointF(padOffset, 0.0), padSize, 0.0)};
    return footprint;
}

FootprintDefinition chip0402Footprint() {
    return makeChipFootprint(QStringLiteral("footprint.0402_1005metric"), QStringLiteral("0402 (1005 Metric)"),
                             QSizeF(1.0, 0.5), 0.425, QSizeF(0.7, 0.73), kChipSource);
}

FootprintDefinition chip0603Footprint() {
    return makeChipFootprint(QStringLiteral("footprint.0603_1608metric"), QStringLiteral("0603 (1608 Metric)"),
                             QSizeF(1.6, 0.8), 0.68, QSizeF(1.01, 0.98), kChipSource);
}

FootprintDefinition chip0805Footprint() {
    return makeChipFootprint(QStringLiteral("footprint.0805_2012metric"), QStringLiteral("0805 (2012 Metric)"),
                             QSizeF(2.0, 1.25), 0.875, QSizeF(1.01, 1.4), kChipSource);
}

FootprintDefinition chip1206Footprint() {
    return makeChipFootprint(QStringLiteral("footprint.1206_3216metric"), QStringLiteral("1206 (3216 Metric)"),
                             QSizeF(3.2, 1.6), 1.44, QSizeF(1.03, 1.73), kChipSource);
}

FootprintDefinition sot23Footprint() {
    // bc817Component refers to this footprint by its id and uses the same datasheet id as its
    // source, so a change of either has to be made for both.
    FootprintDefinition footprint = baseFootprint(
        QStringLiteral("footprint.sot23_3"), QStringLiteral("1.1"), QStringLiteral("SOT-23-3 (Nexperia reflow)"),
        QStringLiteral("SOT-23 / TO-236AB"), QSizeF(2.9, 1.3), kBc817DatasheetId);
    // Turned by 90 degrees, each pad is 0.6 wide in X. Pads 1 and 2 therefore end at -0.65 and
    // 0.65 and leave 1.3 mm between them, with pad 3 centred on the opposite side.
    const QSizeF size(0.7, 0.6);
    footprint.pads = {makeBuiltinPad(1, QPointF(-0.95, 0.95), size, 90.0),
                      makeBuiltinPad(2, QPointF(0.95, 0.95), size, 90.0),
                      makeBuiltinPad(3, QPointF(0.0, -0.95), size, 90.0)};
    return footprint;
}

FootprintDefinition sot223Footprint() {
    FootprintDefinition footprint =
        baseFootprint(QStringLiteral("footprint.sot223_3_tab4"), QStringLiteral("1.0"),
                      QStringLiteral("SOT-223-3 + Tab"), QStringLiteral("SOT-223 / SC-73"), QSizeF(3.5, 6.5),
                      QStringLiteral("Nexperia SOT223 / SC-73 package information (2.3 mm pitch)"));
    const QSizeF size(2.0, 1.5);
    // Pads 1 to 3 stand 2.3 mm apart on the left. Pad 4 is the tab: it is 3.8 mm high, centred
    // opposite pad 2, and reaches from -1.9 to 1.9 in Y.
    footprint.pads = {makeBuiltinPad(1, QPointF(-3.15, -2.3), size, 0.0),
                      makeBuiltinPad(2, QPointF(-3.15, 0.0), size, 0.0),
                      makeBuiltinPad(3, QPointF(-3.15, 2.3), size, 0.0),
                      makeBuiltinPad(4, QPointF(3.15, 0.0), QSizeF(2.0, 3.8), 0.0)};
    return footprint;
}

FootprintDefinition soic8Footprint() {
    FootprintDefinition footprint = baseFootprint(QStringLiteral("footprint.soic8_3.9x4.9_p1.27"),
                                                  QStringLiteral("1.0"), QStringLiteral("SOIC-8 3.9x4.9 P1.27"),
                                                  QStringLiteral("SOIC-8 narrow"), QSizeF(3.9, 4.9), QString());
    const QSizeF size(1.55, 0.6);
    // The start of -1.905 is one and a half pitches of 1.27, which centres the four pads on the
    // origin.
    for (int i = 0; i < 4; ++i)
        footprint.pads.append(makeBuiltinPad(i + 1, QPointF(-2.65, i * 1.27 - 1.905), size, 0.0));
    // The right side runs in the opposite direction so that the numbers continue around the body:
    // pad 5 lies level with pad 4 at 1.905, and pad 8 level with pad 1 at -1.905.
    for (int j = 0; j < 4; ++j)
        footprint.pads.append(makeBuiltinPad(j + 5, QPointF(2.65, 1.905 - j * 1.27), size, 0.0));
    return footprint;
}

bool makeQfpFootprint(const QfpParameters &p, FootprintDefinition &result, QString *error) {
    if (error)
        error->clear();
    auto fail = [error](const char *message) {
        if (error)
            *error = QLatin1String(message);
        return false;
    };
    // The trimmed texts are both checked and stored, so text of spaces alone counts as missing and
    // outer spaces do not end up in the merge key.
    const QString id = p.id.trimmed();
    const QString version = p.version.trimmed();
    const QString displayName = p.displayName.trimmed();
    if (id.isEmpty() || version.isEmpty() || displayName.isEmpty())
        return fail("QFP ID, version and display name are required.");
    const qint32 n = p.pinsPerSide;
    if (n < 2 || n > 256)
        return fail("QFP requires from 2 to 256 pins per side.");
    if (!allFinitePositive({p.bodyWidth, p.bodyHeight, p.pitch, p.padLength, p.padWidth, p.rowSpanX, p.rowSpanY}))
        return fail("All QFP dimensions must be finite and positive.");
    // Equal width and pitch are refused as well, since neighbouring pads would then touch.
    if (!(p.padWidth < p.pitch))
        return fail("QFP PAD width must be smaller than pitch.");
    // The spans are measured between pad centres, so this puts the centres outside the body edge;
    // the inner ends of the pads may still reach under the body.
    if (!(p.bodyWidth < p.rowSpanX) || !(p.bodyHeight < p.rowSpanY))
        return fail("QFP PAD row spans must be larger than the body dimensions.");

    FootprintDefinition footprint = baseFootprint(id, version, displayName, QStringLiteral("QFP-%1").arg(4 * n),
                                                  QSizeF(p.bodyWidth, p.bodyHeight), QString());
    const QSizeF size(p.padLength, p.padWidth);
    // Centres a row on the origin: 8 pins at a pitch of 0.8 run from -2.8 to 2.8.
    const double first = -((n - 1) * p.pitch) * 0.5;
    const double halfX = p.rowSpanX / 2.0;
    const double halfY = p.rowSpanY / 2.0;
    // The four loops number the pads in one continuous turn: left, positive Y, right, negative Y.
    // With 8 pins per side they start at 1, 9, 17 and 25, and pads 8 and 9 meet at a corner, at
    // (-4.2, 2.8) and (-2.8, 4.2) for spans of 8.4.
    for (qint32 i = 0; i < n; ++i)
        footprint.pads.append(makeBuiltinPad(i + 1, QPointF(-halfX, first + i * p.pitch), size, 0.0));
    for (qint32 j = 0; j < n; ++j)
        footprint.pads.append(makeBuiltinPad(n + 1 + j, QPointF(first + j * p.pitch, halfY), size, 90.0));
    // The position along the row is negated for the last two sides to keep the turn going: pad 17
    // starts at Y 2.8, next to the end of the previous row.
    for (qint32 j = 0; j < n; ++j)
        footprint.pads.append(makeBuiltinPad(2 * n + 1 + j, QPointF(halfX, -(first + j * p.pitch)), size, 0.0));
    for (qint32 j = 0; j < n; ++j)
        footprint.pads.append(makeBuiltinPad(3 * n + 1 + j, QPointF(-(first + j * p.pitch), -halfY), size, 90.0));

    // The parameter checks do not compare adjoining rows. In the 7x7 package, for example, a pad
    // length of 2.4 would pass them, yet pads 8 and 9 would overlap at the corner, which only this
    // check finds.
    const QStringList problems = checkStandardFootprint(footprint);
    if (!problems.isEmpty()) {
        if (error)
            *error = QStringLiteral("Generated QFP geometry is invalid: ") + problems.join(QLatin1Char(' '));
        return false;
    }
    result = std::move(footprint);
    return true;
}

std::array<QPointF, 4> padEnvelopeCorners(const FootprintPad &pad) {
    const double w = pad.size_mm.width() / 2.0;
    const double h = pad.size_mm.height() / 2.0;
    const double theta = pad.rotation_degrees * 0.017453292519943295;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The corners go around the rectangle, and the rotation keeps that order; envelopesOverlap
    // takes neighbouring entries as edges.
    const QPointF local[4] = {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)};
    std::array<QPointF, 4> corners;
    for (int k = 0; k < 4; ++k) {
        const double x = local[k].x();
        const double y = local[k].y();
        corners[k] = QPointF(pad.center_mm.x() + x * c - y * s, pad.center_mm.y() + x * s + y * c);
    }
    return corners;
}

QStringList checkStandardFootprint(const FootprintDefinition &footprint) {
    // The geometry tests run only on a definition that passes the general rules, so the caller
    // gets either rule violations or the problems found below, never a mixture.
    const QStringList invalid = validateFootprintDefinition(footprint);
    if (!invalid.isEmpty())
        return invalid;
    QStringList problems;
    if (footprint.pin_one_pad_id.trimmed().isEmpty())
        problems << QStringLiteral("A standard footprint requires a PIN 1 pad.");

    const QList<FootprintPad> &pads = footprint.pads;
    std::vector<std::array<QPointF, 4>> envelopes;
    envelopes.reserve(pads.size());
    QList<QRectF> boxes;
    boxes.reserve(pads.size());
    // The growth is larger than the pad tolerance, so rounding at a cell border does not hide a
    // pair. It can only add candidates, because the exact tests use the envelopes that were not
    // grown.
    constexpr double kGrow = 1e-6;
    for (const FootprintPad &pad : pads) {
        envelopes.push_back(padEnvelopeCorners(pad));
        boxes.append(boundingBox(envelopes.back()).adjusted(-kGrow, -kGrow, kGrow, kGrow));
    }
    for (const auto &[i, j] : candidatePairs(boxes)) {
        const FootprintPad &a = pads.at(i);
        const FootprintPad &b = pads.at(j);
        const QPointF delta = a.center_mm - b.center_mm;
        // Coinciding centres are tested first, so such a pair gives one message and is not
        // reported again as an overlap.
        if (std::hypot(delta.x(), delta.y()) <= kPadTolerance)
            problems << QStringLiteral("PAD centers coincide: %1 and %2.").arg(a.id, b.id);
        else if (envelopesOverlap(envelopes[i], envelopes[j]))
            problems << QStringLiteral("PAD copper envelopes overlap: %1 and %2.").arg(a.id, b.id);
    }
    return problems;
}

QList<FootprintDefinition> builtinFootprints() {
    QList<FootprintDefinition> footprints = {chip0402Footprint(), chip0603Footprint(), chip0805Footprint(),
                                             chip1206Footprint(), sot23Footprint(),    sot223Footprint(),
                                             soic8Footprint()};
    QfpParameters qfp;
    qfp.id = QStringLiteral("footprint.qfp32_7x7_p0.8");
    qfp.version = QStringLiteral("1.0");
    qfp.displayName = QStringLiteral("QFP-32 7x7 P0.8");
    qfp.pinsPerSide = 8;
    qfp.bodyWidth = 7.0;
    qfp.bodyHeight = 7.0;
    qfp.pitch = 0.8;
    qfp.padLength = 1.5;
    qfp.padWidth = 0.45;
    qfp.rowSpanX = 8.4;
    qfp.rowSpanY = 8.4;
    FootprintDefinition footprint;
    // No error text is requested, so parameters the generator refuses would simply leave the QFP
    // out of the list.
    if (makeQfpFootprint(qfp, footprint))
        footprints.append(footprint);
    return footprints;
}

ComponentDefinition bc817Component() {
    ComponentDefinition component;
    component.id = QStringLiteral("component.nexperia.bc817_40");
    component.version = QStringLiteral("1.0");
    component.display_name = QStringLiteral("BC817-40");
    component.manufacturer = QStringLiteral("Nexperia");
    component.part_number = QStringLiteral("BC817-40");
    component.category = QStringLiteral("Transistor / NPN");
    component.description = QStringLiteral("45 V, 500 mA general-purpose NPN transistor. SOT-23 nominal body: 2.9 x "
                                           "1.3 x 1.0 mm; footprint geometry is stored in mm.");
    component.markings = {QStringLiteral("6C")};
    auto pin = [](const char *id, const char *number, const char *name, PinElectricalType type,
                  const char *description) {
        ComponentPin result;
        result.id = QLatin1String(id);
        result.number = QLatin1String(number);
        result.name = QLatin1String(name);
        result.electrical_type = type;
        result.description = QLatin1String(description);
        return result;
    };
    // The pin numbers are the same texts that makeBuiltinPad gives the three SOT-23 pads as pin
    // numbers.
    component.pins = {pin("pin_1", "1", "B", PinElectricalType::INPUT, "Base"),
                      pin("pin_2", "2", "E", PinElectricalType::PASSIVE, "Emitter"),
                      pin("pin_3", "3", "C", PinElectricalType::OUTPUT, "Collector")};
    component.default_footprint_id = QStringLiteral("footprint.sot23_3");
    component.compatible_footprint_ids = {QStringLiteral("footprint.sot23_3")};
    DatasheetReference datasheet;
    datasheet.id = kBc817DatasheetId;
    datasheet.title = QStringLiteral("BC817 series product data sheet");
    datasheet.official_url = QStringLiteral("https://assets.nexperia.com/documents/data-sheet/BC817_SER.pdf");
    datasheet.revision = QStringLiteral("Rev. 8 — 1 July 2022");
    datasheet.language = QStringLiteral("en");
    datasheet.pinout_page = 2;
    datasheet.package_dimensions_page = 9;
    datasheet.recommended_footprint_page = -1;
    component.datasheets = {datasheet};
    return component;
}

namespace {

// Compares by key alone and leaves the existing entries and their order as they are. A catalog
// that holds just one of the eight built-in footprints ends with 7 added and 1 skipped.
template <typename Definition>
BuiltinMergeResult addMissing(QList<Definition> &target, const QList<Definition> &builtins) {
    BuiltinMergeResult result;
    QSet<QString> keys;
    for (const Definition &definition : target)
        keys.insert(definitionKey(definition.id, definition.version));
    for (const Definition &definition : builtins) {
        const QString key = definitionKey(definition.id, definition.version);
        if (keys.contains(key)) {
            ++result.skipped;
            continue;
        }
        target.append(definition);
        // Recording the new key also keeps out a second built-in with the same key.
        keys.insert(key);
        ++result.added;
        result.addedKeys.append(key);
    }
    return result;
}

} // namespace

BuiltinMergeResult addBuiltinFootprints(ComponentCatalog &catalog) {
    return addMissing(catalog.footprints, builtinFootprints());
}

// Adds the component alone. The SOT-23 footprint it names by id comes from addBuiltinFootprints,
// so a catalog without that footprint needs both calls.
BuiltinMergeResult addBuiltinComponents(ComponentCatalog &catalog) {
    return addMissing(catalog.components, QList<ComponentDefinition>{bc817Component()});
}

} // namespace ComponentLibrary
