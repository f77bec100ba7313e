#pragma once

#include "gerberdocument.h"
#include "soldermasksettings.h"

#include <QString>
#include <QStringList>

// Solder-mask, paste and legend layers derived from the copper of a mapped Gerber document: the copper of
// through-hole footprint pads is copied onto the opposite outer copper layer, both sides get a mask, a paste and a
// legend layer, every pad and opened VIA of the outer copper gets a mask opening, every pad without a hole a paste
// opening, and mask opening pairs that leave less than the minimum web are counted. Only the document changes.
namespace Gerber {

// Fails with the settings' own message (document untouched) or when the expansion removes an opening (the document
// is then partly derived and is to be dropped). Notes (when given) receive the empty-legend and web notes.
bool buildDerivedLayers(Document &document, const SolderMaskSettings &settings, QStringList *notes = nullptr,
                        QString *error = nullptr);

// The derived layers worked out from a document whose net names are still to be given, while they are: nothing of
// them but the through-hole sides of the outer copper reads a net name (the openings carry none), so they are made
// on a copy and put into the named document later (putDerivedLayers), which then equals what buildDerivedLayers
// makes of it.
struct DerivedLayersAhead {
    bool ok = false;
    QString error;
    QStringList notes;
    qsizetype documentLayers = -1; // the layers of the document they were made from
    // For each of those layers but the outer copper: what it gained (primitives appended), and its apertures and
    // attributes after the derivation.
    struct Gain {
        qsizetype layer = -1;
        QList<Primitive> primitives;
        QList<Aperture> apertures;
        AttributeMap attributes;
    };
    QList<Gain> gains;
    QList<Layer> added; // the generated layers appended after them
};

DerivedLayersAhead deriveLayersAhead(const Document &document, const SolderMaskSettings &settings);

// The document with the layers derived ahead from it (the same document before its net names were given), as
// buildDerivedLayers would derive them now; fails as it would have, with the same notes.
bool putDerivedLayers(Document &document, DerivedLayersAhead ahead, QStringList *notes = nullptr,
                      QString *error = nullptr);

// Every through-hole footprint pad flash of an outer copper layer, copied ("pth_" ids) onto the last outer copper
// layer of the other side unless an equal flash is there already; copies are never copied back.
void addThroughHoleSides(Document &document);

// The layer with exactly this file function, appended as a generated layer when there is none.
Layer &createGeneratedLayer(Document &document, const QString &fileFunction, const QString &side);

const Layer *findLayerByFileFunction(const Document &document, const QString &fileFunction);
Layer *findLayerByFileFunction(Document &document, const QString &fileFunction);

// The opening of one copper flash on the mask (kind "mask", grown by the expansion) or paste (kind "paste", the
// pad's own size) layer; nothing when an equal flash is there already. A rounded rectangle whose grown corner
// radius is no longer positive becomes a plain rectangle, one whose radius reaches half its smaller side an obround.
void addMaskOpening(Layer &target, const Layer &copper, const Primitive &primitive, const Aperture &aperture,
                    const QString &kind, double expansionMillimeters);

// TENT_ALL: never; OPEN_ALL: always; OPEN_SELECTED: when primitiveLinkId is one of the opened keys, keys compared
// without surrounding blanks.
bool isViaOpened(const Primitive &via, const SolderMaskSettings &settings);

// The trimmed InterLayerLinkId attribute; without one, the source layer id, U+001F and the source object id.
QString primitiveLinkId(const Primitive &primitive);

} // namespace Gerber
