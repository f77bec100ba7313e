#include "derivedlayers.h"

#include "gerbergeometry.h"
#include "manufacturinglayers.h"
#include "maskopeninggeometry.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Gerber {

namespace {

constexpr QChar kUnitSeparator(0x001F);

const QString kObjectType = QStringLiteral("ObjectType");
const QString kDrillDiameter = QStringLiteral("DrillDiameterMillimeters");
const QString kMacroShape = QStringLiteral("GerberMacroShape");
const QString kCornerRadius = QStringLiteral("CornerRadiusMillimeters");
const QString kNoText;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isOuterCopper(const Layer &layer) {
    using ManufacturingLayers::Side;
    return isCopperLayer(layer) && (layer.side == ManufacturingLayers::text(Side::Top) ||
                                    layer.side == ManufacturingLayers::text(Side::Bottom));
}

QList<Layer> outerCopperLayers(const Document &document) {
    QList<Layer> layers;
    for (const Layer &layer : document.layers) {
        if (isOuterCopper(layer))
            layers.append(layer);
    }
    return layers;
}

// The first aperture of the layer with each id.
QHash<QString, const Aperture *> firstApertures(const Layer &layer) {
    QHash<QString, const Aperture *> apertures;
    for (const Aperture &aperture : layer.apertures) {
        if (!apertures.contains(aperture.id))
            apertures.insert(aperture.id, &aperture);
    }
    return apertures;
}

bool hasApertureId(const Layer &layer, const QString &id) {
    return std::any_of(layer.apertures.cbegin(), layer.apertures.cend(),
                       [&id](const Aperture &aperture) { return aperture.id == id; });
}

// Nanometres, rounded half away from zero.
qint64 nanometres(double millimeters) {
    return std::llround(millimeters * 1e6);
}

// The opened keys as the VIA flashes are matched against them: without surrounding blanks.
QSet<QString> openedKeys(const SolderMaskSettings &settings) {
    QSet<QString> keys;
    for (const QString &key : settings.openedViaLinkIds)
        keys.insert(key.trimmed());
    return keys;
}

bool isViaOpened(const Primitive &via, SolderMaskSettings::ViaOpeningMode mode, const QSet<QString> &keys) {
    switch (mode) {
    case SolderMaskSettings::TENT_ALL:
        return false;
    case SolderMaskSettings::OPEN_ALL:
        return true;
    case SolderMaskSettings::OPEN_SELECTED:
        return keys.contains(primitiveLinkId(via).trimmed());
    }
    return false;
}

// The opening aperture of a copper aperture on the mask (grown by the expansion) or paste layer, before its id and
// function are given.
Aperture grownOpening(const Aperture &aperture, bool mask, double expansion) {
    Aperture opening = aperture;
    if (!mask)
        return opening;
    const double width = aperture.size.width() + 2.0 * expansion;
    const double height = aperture.size.height() + 2.0 * expansion;
    opening.size = QSizeF(width, height);
    bool readable = false;
    const double radius = opening.attributes.value(kCornerRadius).toDouble(&readable);
    if (opening.attributes.value(kMacroShape) == QLatin1String("RoundedRectangle") && readable) {
        const double half = std::min(width, height) / 2.0;
        const double grown = std::min(half, std::max(radius + expansion, 0.0));
        // The writer draws a rounded rectangle only with a corner radius between 0 and half the smaller side.
        if (grown > 0.0 && grown < half) {
            opening.attributes.insert(kCornerRadius, QString::number(grown, 'g', 16));
        } else {
            opening.attributes.remove(kMacroShape);
            opening.attributes.remove(kCornerRadius);
            opening.shape = grown > 0.0 ? ApertureShape::Obround : ApertureShape::Rectangle;
        }
    }
    return opening;
}

// The opening of a copper aperture as it is added to the mask or paste layer: grown, named and given its function.
Aperture namedOpening(const Layer &copper, const Aperture &aperture, const QString &kind, double expansionMillimeters) {
    const bool mask = kind == QLatin1String("mask");
    const double expansion = mask ? expansionMillimeters : 0.0;
    Aperture opening = grownOpening(aperture, mask, expansion);
    opening.id = kind + QLatin1Char('_') + copper.id + QLatin1Char('_') + aperture.id + QStringLiteral("_e") +
                 QString::number(nanometres(expansion));
    opening.attributes.insert(QStringLiteral("AperFunction"),
                              mask ? QStringLiteral("OtherPad,MaskOpening") : QStringLiteral("SMDPad,CuDef"));
    return opening;
}

// The flash of an opening: the copper flash on the opening's aperture, without its net.
void appendOpeningFlash(Layer &target, const Layer &copper, const Primitive &primitive, const Aperture &opening,
                        const QString &kind) {
    Primitive flash = primitive;
    flash.id = kind + QLatin1Char('_') + copper.id + QLatin1Char('_') + primitive.id;
    flash.apertureId = opening.id;
    // A shared map's remove() copies it entry by entry even when the key is absent (the flashes of the unnamed
    // document carry no net): the insert then copies it whole.
    static const QString netName = QStringLiteral("NetName");
    if (flash.attributes.contains(netName))
        flash.attributes.remove(netName);
    flash.attributes.insert(QStringLiteral("GeneratedFromCopper"), QStringLiteral("true"));
    target.primitives.append(std::move(flash));
}

// The mask or paste layer of one side while its openings are added (only here, and only by appending): the
// opening of each copper aperture is made once, equal flashes are found through the index, and the layer's
// aperture ids are kept in a set. The result is that of addMaskOpening for each flash in turn.
class OpeningTarget {
public:
    OpeningTarget(Layer &layer, const QString &kind, double expansionMillimeters)
        : m_layer(layer), m_kind(kind), m_expansion(expansionMillimeters) {
        for (const Aperture &aperture : layer.apertures)
            m_apertureIds.insert(aperture.id);
    }

    void add(const Layer &copper, const Primitive &primitive, const Aperture &aperture) {
        auto opening = m_openings.constFind(&aperture);
        if (opening == m_openings.cend())
            opening = m_openings.insert(&aperture, namedOpening(copper, aperture, m_kind, m_expansion));
        // The equal-flash question compares neither ids nor functions.
        if (m_index.contains(m_layer, primitive, *opening))
            return;
        if (!m_marked) {
            m_layer.attributes.insert(QStringLiteral("GeneratedFromCopper"), QStringLiteral("true"));
            m_marked = true;
        }
        if (!m_apertureIds.contains(opening->id)) {
            m_apertureIds.insert(opening->id);
            m_layer.apertures.append(*opening);
        }
        appendOpeningFlash(m_layer, copper, primitive, *opening, m_kind);
    }

private:
    Layer &m_layer;
    const QString m_kind;
    const double m_expansion;
    EquivalentFlashIndex m_index;
    QSet<QString> m_apertureIds;
    bool m_marked = false;
    QHash<const Aperture *, Aperture> m_openings; // by copper aperture
};

// The index of the last outer copper layer whose side differs from `side`, or -1.
qsizetype oppositeCopper(const Document &document, const QString &side) {
    for (qsizetype i = document.layers.size() - 1; i >= 0; --i) {
        const Layer &layer = document.layers.at(i);
        if (isOuterCopper(layer) && layer.side != side)
            return i;
    }
    return -1;
}

} // namespace

QString primitiveLinkId(const Primitive &primitive) {
    const QString link = primitive.attributes.value(QStringLiteral("InterLayerLinkId")).trimmed();
    if (!link.isEmpty())
        return link;
    return primitive.sourceLayerId + kUnitSeparator + primitive.sourceObjectId;
}

bool isViaOpened(const Primitive &via, const SolderMaskSettings &settings) {
    return isViaOpened(via, settings.viaOpeningMode, openedKeys(settings));
}

const Layer *findLayerByFileFunction(const Document &document, const QString &fileFunction) {
    for (const Layer &layer : document.layers) {
        if (layer.fileFunction == fileFunction)
            return &layer;
    }
    return nullptr;
}

Layer *findLayerByFileFunction(Document &document, const QString &fileFunction) {
    for (Layer &layer : document.layers) {
        if (layer.fileFunction == fileFunction)
            return &layer;
    }
    return nullptr;
}

Layer &createGeneratedLayer(Document &document, const QString &fileFunction, const QString &side) {
    if (Layer *found = findLayerByFileFunction(document, fileFunction))
        return *found;
    Layer layer;
    layer.id = QStringLiteral("generated_") + fileFunction.toLower().replace(QLatin1Char(','), QLatin1Char('_'));
    layer.fileFunction = fileFunction;
    layer.side = side;
    layer.copperLayerNumber = 0;
    layer.sourceRevision = document.sourceRevision;
    layer.attributes.insert(QStringLiteral("GeneratedLayer"), QStringLiteral("true"));
    layer.attributes.insert(QStringLiteral("FilePolarity"), ManufacturingLayers::filePolarity(fileFunction));
    document.layers.append(layer);
    return document.layers.last();
}

void addMaskOpening(Layer &target, const Layer &copper, const Primitive &primitive, const Aperture &aperture,
                    const QString &kind, double expansionMillimeters) {
    const Aperture opening = namedOpening(copper, aperture, kind, expansionMillimeters);
    if (hasEquivalentFlash(target, primitive, opening))
        return;
    target.attributes.insert(QStringLiteral("GeneratedFromCopper"), QStringLiteral("true"));
    if (!hasApertureId(target, opening.id))
        target.apertures.append(opening);
    appendOpeningFlash(target, copper, primitive, opening, kind);
}

void addThroughHoleSides(Document &document) {
    // Per copper layer that receives copies: its equal-flash index and its aperture ids, kept as it grows.
    struct Target {
        EquivalentFlashIndex index;
        QSet<QString> apertureIds;
        bool known = false;
    };
    QHash<qsizetype, Target> targets;
    for (const Layer &source : outerCopperLayers(document)) {
        const qsizetype target = oppositeCopper(document, source.side);
        if (target < 0)
            continue;
        Target &receiver = targets[target];
        // The apertures of each id, in list order, that carry a drill diameter.
        QHash<QString, QList<const Aperture *>> drilled;
        for (const Aperture &aperture : source.apertures) {
            if (aperture.attributes.contains(kDrillDiameter))
                drilled[aperture.id].append(&aperture);
        }
        if (drilled.isEmpty())
            continue;
        for (const Primitive &primitive : source.primitives) {
            if (primitive.kind != PrimitiveKind::Flash ||
                primitive.attributes.value(kObjectType) != QLatin1String("FOOTPRINT_PAD"))
                continue;
            const auto apertures = drilled.constFind(primitive.apertureId);
            if (apertures == drilled.cend())
                continue;
            for (const Aperture *aperture : *apertures) {
                Layer &copper = document.layers[target];
                if (!receiver.known) {
                    for (const Aperture &existing : copper.apertures)
                        receiver.apertureIds.insert(existing.id);
                    receiver.known = true;
                }
                if (receiver.index.contains(copper, primitive, *aperture))
                    continue;
                Aperture side = *aperture;
                side.id = QStringLiteral("pth_") + source.id + QLatin1Char('_') + aperture->id;
                if (!receiver.apertureIds.contains(side.id)) {
                    receiver.apertureIds.insert(side.id);
                    copper.apertures.append(side);
                }
                Primitive copy = primitive;
                copy.id = QStringLiteral("pth_") + source.id + QLatin1Char('_') + primitive.id;
                copy.apertureId = side.id;
                copy.attributes.insert(QStringLiteral("GeneratedThroughHoleSide"), QStringLiteral("true"));
                copper.primitives.append(std::move(copy));
            }
        }
    }
}

bool buildDerivedLayers(Document &document, const SolderMaskSettings &settings, QStringList *notes, QString *error) {
    QString invalid;
    if (!settings.validate(&invalid))
        return fail(error, invalid);
    addThroughHoleSides(document);
    const QList<Layer> copperLayers = outerCopperLayers(document);
    const QSet<QString> keys = openedKeys(settings);
    const double expansion = settings.expansionMillimeters;

    // The generated layers of both sides are added first, in the order one side after the other would add them;
    // then the mask and the paste layer of each side, which touch only their own layer, are filled side by side
    // and reported in order.
    struct Work {
        QString side;
        bool mask = true; // else the paste layer
        Layer *target = nullptr;
        QString targetFunction;
        QString legendFunction;
        QStringList notes;
        QString error;
        bool ok = true;
    };
    QList<Work> works;
    using ManufacturingLayers::Type;
    const auto functionOf = [](Type type, ManufacturingLayers::Side side) {
        return ManufacturingLayers::fileFunction(*ManufacturingLayers::roleFor(type, side), 0);
    };
    for (const ManufacturingLayers::Side side : {ManufacturingLayers::Side::Top, ManufacturingLayers::Side::Bottom}) {
        const QString &sideText = ManufacturingLayers::text(side);
        for (const Type type : {Type::SolderMask, Type::SolderPaste, Type::Silkscreen})
            createGeneratedLayer(document, functionOf(type, side), sideText);
        for (const bool mask : {true, false}) {
            Work work;
            work.side = sideText;
            work.mask = mask;
            work.legendFunction = functionOf(Type::Silkscreen, side);
            work.targetFunction = functionOf(mask ? Type::SolderMask : Type::SolderPaste, side);
            works.append(work);
        }
    }
    // No layer is added to the document from here on, so these stay valid.
    for (Work &work : works)
        work.target = findLayerByFileFunction(document, work.targetFunction);
    const std::function<void(Work &)> fill = [&](Work &work) {
        const QString &side = work.side;
        Layer &target = *work.target;
        if (work.mask) {
            target.attributes.insert(QStringLiteral("MaskExpansionMillimeters"),
                                     QString::number(expansion + 0.0, 'f', 6));
            target.attributes.insert(QStringLiteral("MinimumMaskWebMillimeters"),
                                     QString::number(settings.minimumWebMillimeters + 0.0, 'f', 6));
            target.attributes.insert(QStringLiteral("ViaOpeningMode"),
                                     SolderMaskSettings::viaOpeningModeText(settings.viaOpeningMode));
            if (findLayerByFileFunction(std::as_const(document), work.legendFunction)->primitives.isEmpty())
                work.notes.append(side +
                                  QStringLiteral(" silkscreen has no CAD artwork; the exported legend is empty."));
        }

        // Both walks see the same flashes and stop at the same one when the expansion removes an opening.
        OpeningTarget openings(target, work.mask ? QStringLiteral("mask") : QStringLiteral("paste"),
                               work.mask ? expansion : 0.0);
        for (const Layer &copper : copperLayers) {
            if (copper.side != side)
                continue;
            const QHash<QString, const Aperture *> apertures = firstApertures(copper);
            // Runs of flashes share an aperture: the last id is not looked up again.
            const QString *lastApertureId = nullptr;
            const Aperture *lastAperture = nullptr;
            for (const Primitive &primitive : copper.primitives) {
                if (primitive.kind != PrimitiveKind::Flash)
                    continue;
                const auto typeFound = primitive.attributes.constFind(kObjectType);
                const QString &type = typeFound == primitive.attributes.cend() ? kNoText : *typeFound;
                const bool pad = type == QLatin1String("PAD") || type == QLatin1String("FOOTPRINT_PAD");
                if (!pad && !(type == QLatin1String("VIA") && isViaOpened(primitive, settings.viaOpeningMode, keys)))
                    continue;
                if (!lastApertureId || *lastApertureId != primitive.apertureId) {
                    lastAperture = apertures.value(primitive.apertureId);
                    lastApertureId = &primitive.apertureId;
                }
                const Aperture *aperture = lastAperture;
                if (!aperture)
                    continue;
                if (!(aperture->size.width() + 2.0 * expansion > 0.0) ||
                    !(aperture->size.height() + 2.0 * expansion > 0.0)) {
                    work.error = QStringLiteral("Solder-mask expansion removes opening for %1 '%2' on layer '%3'.")
                                     .arg(type, primitive.sourceObjectId, copper.id);
                    work.ok = false;
                    return;
                }
                if (work.mask)
                    openings.add(copper, primitive, *aperture);
                else if (pad && !aperture->attributes.contains(kDrillDiameter))
                    openings.add(copper, primitive, *aperture);
            }
        }
        if (!work.mask)
            return;
        const int count = countMaskWebViolations(target, settings.minimumWebMillimeters);
        target.attributes.insert(QStringLiteral("MinimumMaskWebViolationCount"), QString::number(count));
        if (count > 0)
            work.notes.append(QStringLiteral("%1 solder mask: %2 opening pairs leave less than %3 mm mask web. Review "
                                             "them before ordering.")
                                  .arg(side)
                                  .arg(count)
                                  .arg(QString::number(settings.minimumWebMillimeters, 'f', 3)));
    };
    Workers::blockingMap(works, fill);
    // The mask's walk speaks for its side: the paste walk stops where it stops.
    for (const Work &work : std::as_const(works)) {
        if (!work.mask)
            continue;
        if (notes)
            notes->append(work.notes);
        if (!work.ok)
            return fail(error, work.error);
    }
    if (error)
        error->clear();
    return true;
}

DerivedLayersAhead deriveLayersAhead(const Document &document, const SolderMaskSettings &settings) {
    DerivedLayersAhead ahead;
    ahead.documentLayers = document.layers.size();
    Document derived = document;
    ahead.ok = buildDerivedLayers(derived, settings, &ahead.notes, &ahead.error);
    if (!ahead.ok)
        return ahead;
    for (qsizetype i = 0; i < ahead.documentLayers; ++i) {
        Layer &layer = derived.layers[i];
        if (isOuterCopper(layer))
            continue;
        const qsizetype before = document.layers.at(i).primitives.size();
        // A layer the derivation did not touch still shares its lists with the document.
        if (layer.primitives.size() == before && layer.apertures.size() == document.layers.at(i).apertures.size() &&
            layer.attributes == document.layers.at(i).attributes)
            continue;
        ahead.gains.append({i, layer.primitives.mid(before), layer.apertures, layer.attributes});
    }
    ahead.added = derived.layers.mid(ahead.documentLayers);
    return ahead;
}

bool putDerivedLayers(Document &document, DerivedLayersAhead ahead, QStringList *notes, QString *error) {
    if (ahead.documentLayers != document.layers.size())
        return fail(error, QStringLiteral("Derived layers do not match the mapped document."));
    if (notes)
        notes->append(ahead.notes);
    if (!ahead.ok)
        return fail(error, ahead.error);
    // The copies of the through-hole pads carry the pads' net names: made here, from the named copper.
    addThroughHoleSides(document);
    for (DerivedLayersAhead::Gain &gain : ahead.gains) {
        Layer &layer = document.layers[gain.layer];
        layer.primitives.append(std::move(gain.primitives));
        layer.apertures = std::move(gain.apertures);
        layer.attributes = std::move(gain.attributes);
    }
    document.layers.append(std::move(ahead.added));
    if (error)
        error->clear();
    return true;
}

} // namespace Gerber
