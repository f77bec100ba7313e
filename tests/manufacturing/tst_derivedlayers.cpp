// Derived solder-mask, paste and legend layers: the generated layers and their attributes, openings of pads and
// opened VIAs with their ids and sizes, through-hole sides, corner radii the writer accepts, the web count, and the
// equal-flash index and web count against the plain loops on a generated board of about 2,000 openings per side.

#include "derivedlayers.h"
#include "gerberfixtures.h"
#include "gerbergeometry.h"
#include "gerberwriter.h"
#include "maskopeninggeometry.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace Gerber;
using namespace GerberFixtures;

namespace {

// Stands between the CAD layer id and the VIA id in the key that selects a VIA without a link.
const QChar US(0x001F);

// The CAD layer is "cad_top" whatever layer the flash is put on; a caller that needs another one
// sets it afterwards. The link is stored for VIAs alone, and a VIA made without one still gets the
// attribute, with an empty value.
Primitive padFlash(const QString &id, const QString &apertureId, const QPointF &at, const QString &type = "PAD",
                   const QString &link = QString()) {
    Primitive p = flash(id, apertureId, at);
    p.sourceLayerId = QStringLiteral("cad_top");
    p.sourceObjectId = id;
    p.attributes.insert(QStringLiteral("ObjectType"), type);
    p.attributes.insert(QStringLiteral("NetName"), QStringLiteral("GND"));
    if (type == QLatin1String("VIA"))
        p.attributes.insert(QStringLiteral("InterLayerLinkId"), link);
    return p;
}

// Outline, top and bottom copper: a 1 x 0.6 mm SMD pad and a 0.6 mm VIA on each side, the VIA of link "L1".
Document smallSet() {
    // The tests count on the order made here: layer 0 is the outline, 1 the top copper and 2 the
    // bottom copper, and on both copper layers aperture and primitive 0 are the pad, 1 the VIA.
    Document d = minimalSet();
    d.sourceRevision = 7;
    for (qsizetype i = 1; i <= 2; ++i) {
        Layer &copperLayer = d.layers[i];
        copperLayer.sourceRevision = 7;
        copperLayer.apertures.append(aperture("pad", ApertureShape::Rectangle, 1.0, 0.6, "SMDPad,CuDef"));
        copperLayer.apertures.append(circle("via", 0.6, "ViaPad"));
        copperLayer.primitives.append(padFlash("p_" + copperLayer.id, "pad", QPointF(10, 10)));
        Primitive via = padFlash("v_" + copperLayer.id, "via", QPointF(20, 10), "VIA", "L1");
        // The VIA names the CAD layer of its own side, since that id is part of the key for a VIA
        // without a link. The pad keeps the "cad_top" of padFlash on both sides.
        via.sourceLayerId = "cad_" + copperLayer.id;
        copperLayer.primitives.append(via);
    }
    return d;
}

QStringList layerIds(const Document &document) {
    QStringList ids;
    for (const Layer &layer : document.layers)
        ids.append(layer.id);
    return ids;
}

QStringList primitiveIds(const Layer &layer) {
    QStringList ids;
    for (const Primitive &primitive : layer.primitives)
        ids.append(primitive.id);
    return ids;
}

// The pointer leads into the layer's own list, so it must not be used after an aperture has been
// appended there. The first aperture with the id wins; an unknown id gives null.
const Aperture *apertureWithId(const Layer &layer, const QString &id) {
    for (const Aperture &aperture : layer.apertures) {
        if (aperture.id == id)
            return &aperture;
    }
    return nullptr;
}

const Aperture *apertureOf(const Layer &layer, const Primitive &primitive) {
    return apertureWithId(layer, primitive.apertureId);
}

// The defaults open no VIA, leave the openings at copper size and ask for a 0.1 mm web. The keys
// are link ids, or a CAD layer id and a VIA id joined by US.
SolderMaskSettings settings(SolderMaskSettings::ViaOpeningMode mode = SolderMaskSettings::TENT_ALL,
                            double expansion = 0.0, double web = 0.1, const QSet<QString> &keys = {}) {
    SolderMaskSettings s;
    s.viaOpeningMode = mode;
    s.expansionMillimeters = expansion;
    s.minimumWebMillimeters = web;
    s.openedViaLinkIds = keys;
    return s;
}

// The plain web count: every pair, each shape grown for each pair.
int plainWebCount(const Layer &layer, double web) {
    // Written as a negation so that a NaN web, which compares false with everything, also ends
    // here.
    if (!(web > 0.0))
        return 0;
    QList<QPainterPath> shapes;
    for (const Primitive &primitive : layer.primitives) {
        // Clear primitives and those without a path are left out, so the count concerns dark
        // shapes alone.
        const QPainterPath path = primitivePath(layer, primitive);
        if (primitive.darkPolarity && !path.isEmpty())
            shapes.append(path);
    }
    // Both shapes of a pair grow by half the web, so they meet when the gap between them is no
    // wider than the web. With 0.1 mm each grows by 0.05 mm, and a gap of 0.08 mm closes.
    const double h = web / 2.0;
    int count = 0;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const QPainterPath grownI = growPath(shapes.at(i), h);
        // Starting behind i counts each pair once and keeps a shape from being paired with itself.
        for (qsizetype j = i + 1; j < shapes.size(); ++j) {
            // The boxes are compared first because growing and intersecting paths costs far more.
            // The box of j is widened by h instead of growing its path, which is left to the pairs
            // that pass.
            if (grownI.boundingRect().intersects(shapes.at(j).boundingRect().adjusted(-h, -h, h, h)) &&
                grownI.intersects(growPath(shapes.at(j), h)))
                ++count;
        }
    }
    return count;
}

// Outer copper with about `perSide` pad and VIA flashes per side on a jittered grid: some pads close enough to
// break a 0.1 mm web, some copper flashes repeated exactly or nearly, several aperture shapes, and through-hole
// footprint pads.
Document generatedSet(int perSide, quint32 seed) {
    // A fixed seed gives the same board on each run, so that a failure can be repeated.
    QRandomGenerator random(seed);
    Document d = minimalSet();
    // Makes the grid about square: 2150 flashes per side give a root of 46.4 and so 47 columns.
    const int columns = int(std::ceil(std::sqrt(double(perSide))));
    for (qsizetype side = 1; side <= 2; ++side) {
        Layer &layer = d.layers[side];
        layer.apertures.append(aperture("rect", ApertureShape::Rectangle, 0.8, 0.6, "SMDPad,CuDef"));
        layer.apertures.append(aperture("turned", ApertureShape::Rectangle, 0.8, 0.6, "SMDPad,CuDef", 30.0));
        layer.apertures.append(aperture("oval", ApertureShape::Obround, 1.0, 0.5, "SMDPad,CuDef"));
        layer.apertures.append(roundedRectangle("rounded", 0.9, 0.7, "0.100000000", 0.0, "SMDPad,CuDef"));
        layer.apertures.append(circle("via", 0.5, "ViaPad"));
        Aperture th = circle("th", 1.4, "ComponentPad");
        th.attributes.insert("DrillDiameterMillimeters", "0.800000000");
        layer.apertures.append(th);
        const QStringList shapes{"rect", "turned", "oval", "rounded"};
        int made = 0;
        // n counts grid cells and made counts flashes. A cell may get a second flash, so fewer
        // cells than perSide are usually visited, and the last one may bring the side to perSide +
        // 1.
        for (int n = 0; made < perSide; ++n) {
            // Cells are 2 mm apart, filled row by row. With 47 columns, n = 50 is column 3 of row
            // 1, at (8, 4) before the jitter of up to 0.2 mm in x and y.
            const QPointF cell(2.0 + (n % columns) * 2.0, 2.0 + (n / columns) * 2.0);
            const QPointF at = cell + QPointF(random.bounded(0.2), random.bounded(0.2));
            const QString id = QStringLiteral("s%1_%2").arg(side).arg(n);
            // On average one cell in twenty gets a drilled footprint pad and one a VIA; the other
            // eighteen get a surface pad in one of the four shapes.
            const int kind = random.bounded(20);
            if (kind == 0) {
                layer.primitives.append(padFlash(id, "th", at, "FOOTPRINT_PAD"));
            } else if (kind == 1) {
                // The links run from L0 to L6, so that settings which open L1 and L3 leave other
                // linked VIAs closed.
                Primitive via = padFlash(id, "via", at, "VIA", QStringLiteral("L%1").arg(n % 7));
                layer.primitives.append(via);
            } else {
                layer.primitives.append(padFlash(id, shapes.at(random.bounded(4)), at));
            }
            ++made;
            // About one cell in twelve gets a close neighbour and one in twelve a repeat of its
            // own flash.
            const int extra = random.bounded(12);
            if (extra == 0) {
                // A neighbour 0.8 + (0 .. 0.25) mm away: the web between them is sometimes too narrow.
                layer.primitives.append(padFlash(id + "_near", "rect", at + QPointF(0.8 + random.bounded(0.25), 0.0)));
                ++made;
            } else if (extra == 1) {
                // The same copper twice, exactly or within what QPointF calls equal.
                const QPointF again = random.bounded(2) ? at : at * (1.0 + 1e-13);
                // The repeat takes the aperture and object type of the flash just added, but not
                // its link: a repeated VIA has an empty InterLayerLinkId, so opening L1 or L3 by
                // link doesn't select it.
                layer.primitives.append(padFlash(id + "_again", layer.primitives.constLast().apertureId, again,
                                                 layer.primitives.constLast().attributes.value("ObjectType")));
                ++made;
            }
        }
    }
    return d;
}

// The derived layers made with the public, plain-loop steps, for comparing with the indexed build.
Document plainDerived(Document d, const SolderMaskSettings &s) {
    // Through-hole sides, the plain way.
    QList<Layer> sources;
    // The copper layers are copied before any side is added. The bottom is therefore read as it
    // was at the start, and a pad just brought over from the top isn't offered back to it.
    for (const Layer &layer : d.layers) {
        if (layer.fileFunction.startsWith("Copper,"))
            sources.append(layer);
    }
    for (const Layer &source : sources) {
        // The target is the opposite copper: a TOP source goes to layer 2, the bottom, and any
        // other to layer 1, the top. This relies on the layer order of minimalSet.
        Layer &target = d.layers[source.side == "TOP" ? 2 : 1];
        for (const Primitive &p : source.primitives) {
            const Aperture *a = apertureOf(source, p);
            if (p.attributes.value("ObjectType") != "FOOTPRINT_PAD" || !a ||
                !a->attributes.contains("DrillDiameterMillimeters") || hasEquivalentFlash(target, p, *a))
                continue;
            // The aperture gets an id naming its source layer, such as "pth_top_th", so that it
            // can't be mistaken for an aperture "th" the target already has. Several pads with the
            // same aperture share one copy, hence the search before appending.
            Aperture copy = *a;
            copy.id = "pth_" + source.id + "_" + a->id;
            if (!apertureWithId(target, copy.id))
                target.apertures.append(copy);
            // Copying the whole primitive keeps its position, net and object type. FOOTPRINT_PAD
            // has to survive, as the loop over the copper below opens the mask by that type.
            Primitive side = p;
            side.id = "pth_" + source.id + "_" + p.id;
            side.apertureId = copy.id;
            side.attributes.insert("GeneratedThroughHoleSide", "true");
            target.primitives.append(side);
        }
    }
    // Taken after the sides were added, so that the added pads get mask openings too. These are
    // copies rather than references because layers are created in the document further down, and a
    // growing list may move its elements.
    const QList<Layer> copper{d.layers.at(1), d.layers.at(2)};
    for (const QString &side : {QStringLiteral("TOP"), QStringLiteral("BOTTOM")}) {
        const QString suffix = side == "TOP" ? "Top" : "Bot";
        createGeneratedLayer(d, "Soldermask," + suffix, side);
        createGeneratedLayer(d, "Paste," + suffix, side);
        createGeneratedLayer(d, "Legend," + suffix, side);
        // The references are taken once all three layers of the side exist, for the same reason: a
        // layer added later could leave them dangling.
        Layer &mask = *findLayerByFileFunction(d, "Soldermask," + suffix);
        Layer &paste = *findLayerByFileFunction(d, "Paste," + suffix);
        for (const Layer &layer : copper) {
            if (layer.side != side)
                continue;
            for (const Primitive &p : layer.primitives) {
                const QString type = p.attributes.value("ObjectType");
                const bool pad = type == "PAD" || type == "FOOTPRINT_PAD";
                const Aperture *a = apertureOf(layer, p);
                // Pads are opened in every mode, VIAs just where the settings open them. A flash
                // whose aperture isn't on its layer has no shape to open and is passed over.
                if ((!pad && !(type == "VIA" && isViaOpened(p, s))) || !a)
                    continue;
                // The expansion applies to the mask alone. Paste gets the copper's size, and a pad
                // with a drill diameter gets no paste at all.
                addMaskOpening(mask, layer, p, *a, "mask", s.expansionMillimeters);
                if (pad && !a->attributes.contains("DrillDiameterMillimeters"))
                    addMaskOpening(paste, layer, p, *a, "paste", 0.0);
            }
        }
    }
    return d;
}

} // namespace

// Lets addColumn and QFETCH carry the two types through the table of derivedAheadAsDerivedNow.
Q_DECLARE_METATYPE(Gerber::Document)
Q_DECLARE_METATYPE(SolderMaskSettings)

class TestDerivedLayers : public QObject {
    Q_OBJECT

private slots:
    void withoutOuterCopper();
    void defaultSettings();
    void viaOpening_data();
    void viaOpening();
    void expansionThatRemovesAnOpening();
    void throughHoleSides();
    void roundedCorners_data();
    void roundedCorners();
    void webPairs_data();
    void webPairs();
    void mappedSolderMaskLayer();
    void invalidSettings();
    void flashIndexAnswersAsThePlainLoop();
    void generatedBoardAsThePlainLoops();
    void derivedAheadAsDerivedNow_data();
    void derivedAheadAsDerivedNow();
};

void TestDerivedLayers::withoutOuterCopper() {
    Document d;
    d.sourceRevision = 9;
    d.layers.append(boardOutline());
    QStringList notes;
    // Text from an earlier call must be gone after a success, so the string doesn't start out
    // empty.
    QString error = QStringLiteral("stale");
    QVERIFY(buildDerivedLayers(d, SolderMaskSettings(), &notes, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(layerIds(d),
             QStringList({"outline", "generated_soldermask_top", "generated_paste_top", "generated_legend_top",
                          "generated_soldermask_bot", "generated_paste_bot", "generated_legend_bot"}));
    const Layer &mask = d.layers.at(1);
    QCOMPARE(mask.fileFunction, QStringLiteral("Soldermask,Top"));
    QCOMPARE(mask.side, QStringLiteral("TOP"));
    QCOMPARE(mask.sourceRevision, 9);
    // The whole map is compared, so an attribute too many fails as well. GeneratedFromCopper,
    // which defaultSettings finds on a mask with openings, must be absent here, where no copper
    // was read.
    QCOMPARE(mask.attributes, AttributeMap({{"FilePolarity", "Negative"},
                                            {"GeneratedLayer", "true"},
                                            {"MaskExpansionMillimeters", "0.000000"},
                                            {"MinimumMaskWebMillimeters", "0.100000"},
                                            {"MinimumMaskWebViolationCount", "0"},
                                            {"ViaOpeningMode", "TENT_ALL"}}));
    QCOMPARE(d.layers.at(6).attributes, AttributeMap({{"FilePolarity", "Positive"}, {"GeneratedLayer", "true"}}));
    QCOMPARE(d.layers.at(6).fileFunction, QStringLiteral("Legend,Bot"));
    QCOMPARE(d.layers.at(6).side, QStringLiteral("BOTTOM"));
    QCOMPARE(notes, QStringList({"TOP silkscreen has no CAD artwork; the exported legend is empty.",
                                 "BOTTOM silkscreen has no CAD artwork; the exported legend is empty."}));
}

// By default VIAs stay covered, so the pad is the one opening on each side. Opening ids are built
// from the kind of layer, the copper layer's id and the flash's id: "mask" + "top" + "p_top".
void TestDerivedLayers::defaultSettings() {
    Document d = smallSet();
    QVERIFY(buildDerivedLayers(d, SolderMaskSettings()));
    const Layer &mask = *findLayerByFileFunction(std::as_const(d), "Soldermask,Top");
    const Layer &paste = *findLayerByFileFunction(std::as_const(d), "Paste,Top");
    QCOMPARE(primitiveIds(mask), QStringList{"mask_top_p_top"});
    QCOMPARE(primitiveIds(paste), QStringList{"paste_top_p_top"});
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Soldermask,Bot")),
             QStringList{"mask_bottom_p_bottom"});
    const Primitive &opening = mask.primitives.first();
    // The aperture id ends in the expansion in millionths of a millimeter: e0 here, e50000 for
    // 0.05 mm. Openings of one copper aperture with different expansions thus get different ids.
    QCOMPARE(opening.apertureId, QStringLiteral("mask_top_pad_e0"));
    // padFlash gave the pad a net, yet the opening has no NetName; comparing the whole map proves
    // that it is absent.
    QCOMPARE(opening.attributes, AttributeMap({{"GeneratedFromCopper", "true"}, {"ObjectType", "PAD"}}));
    QCOMPARE(opening.points, QList<QPointF>{QPointF(10, 10)});
    QCOMPARE(opening.sourceObjectId, QStringLiteral("p_top"));
    const Aperture *maskAperture = apertureOf(mask, opening);
    QVERIFY(maskAperture);
    QCOMPARE(maskAperture->size, QSizeF(1.0, 0.6));
    // The mask opening gets an aperture function of its own, while the paste opening below keeps
    // that of the copper pad.
    QCOMPARE(maskAperture->attributes.value("AperFunction"), QStringLiteral("OtherPad,MaskOpening"));
    QCOMPARE(paste.primitives.first().apertureId, QStringLiteral("paste_top_pad_e0"));
    QCOMPARE(apertureOf(paste, paste.primitives.first())->attributes.value("AperFunction"),
             QStringLiteral("SMDPad,CuDef"));
    QCOMPARE(mask.attributes.value("GeneratedFromCopper"), QStringLiteral("true"));
    // The copper itself is untouched.
    QCOMPARE(d.layers.at(1).primitives.first().attributes.value("NetName"), QStringLiteral("GND"));
}

void TestDerivedLayers::viaOpening_data() {
    // The mode travels as an int, which Qt Test can store without a declaration for the enum.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSet<QString>>("keys");
    QTest::addColumn<QStringList>("topMask");
    QTest::addColumn<QStringList>("bottomMask");
    // The key L1 matches the VIA's link and still opens nothing: under TENT_ALL the keys have no
    // effect.
    QTest::newRow("tent all") << int(SolderMaskSettings::TENT_ALL) << QSet<QString>{"L1"}
                              << QStringList{"mask_top_p_top"} << QStringList{"mask_bottom_p_bottom"};
    QTest::newRow("open all") << int(SolderMaskSettings::OPEN_ALL) << QSet<QString>{}
                              << QStringList{"mask_top_p_top", "mask_top_v_top"}
                              << QStringList{"mask_bottom_p_bottom", "mask_bottom_v_bottom"};
    QTest::newRow("selected link") << int(SolderMaskSettings::OPEN_SELECTED) << QSet<QString>{"L1"}
                                   << QStringList{"mask_top_p_top", "mask_top_v_top"}
                                   << QStringList{"mask_bottom_p_bottom", "mask_bottom_v_bottom"};
    // Blanks around a stored key don't count, so " L1 " selects the same VIA as "L1".
    QTest::newRow("selected link stored with blanks") << int(SolderMaskSettings::OPEN_SELECTED) << QSet<QString>{" L1 "}
                                                      << QStringList{"mask_top_p_top", "mask_top_v_top"}
                                                      << QStringList{"mask_bottom_p_bottom", "mask_bottom_v_bottom"};
    QTest::newRow("other link") << int(SolderMaskSettings::OPEN_SELECTED) << QSet<QString>{"L2"}
                                << QStringList{"mask_top_p_top"} << QStringList{"mask_bottom_p_bottom"};
}

void TestDerivedLayers::viaOpening() {
    QFETCH(int, mode);
    QFETCH(QSet<QString>, keys);
    QFETCH(QStringList, topMask);
    QFETCH(QStringList, bottomMask);
    Document d = smallSet();
    QVERIFY(buildDerivedLayers(d, settings(SolderMaskSettings::ViaOpeningMode(mode), 0.0, 0.1, keys)));
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Soldermask,Top")), topMask);
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Soldermask,Bot")), bottomMask);
    // VIAs never get paste.
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Paste,Top")), QStringList{"paste_top_p_top"});
    QCOMPARE(findLayerByFileFunction(std::as_const(d), "Soldermask,Top")->attributes.value("ViaOpeningMode"),
             SolderMaskSettings::viaOpeningModeText(SolderMaskSettings::ViaOpeningMode(mode)));
}

void TestDerivedLayers::expansionThatRemovesAnOpening() {
    // An unlinked VIA is selected by its CAD layer and VIA ids.
    Document d = smallSet();
    // The expansion works on both sides of the shape: 0.1 + 2 * -0.05 = 0, so nothing is left of
    // the VIA's opening.
    d.layers[1].apertures[1].size = QSizeF(0.1, 0.1);
    // A link of blanks counts as none. The VIA is then found by CAD layer and id, "cad_top" and
    // "v_top" with US between them; were the key not matched, the VIA would stay covered and the
    // build would succeed.
    d.layers[1].primitives[1].attributes.insert("InterLayerLinkId", "  ");
    const SolderMaskSettings selected =
        settings(SolderMaskSettings::OPEN_SELECTED, -0.05, 0.1, {"cad_top" + QString(US) + "v_top"});
    QString error;
    QVERIFY(!buildDerivedLayers(d, selected, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Solder-mask expansion removes opening for VIA 'v_top' on layer 'top'."));
    // The same small VIA and expansion succeed when VIAs stay covered, since no opening is asked
    // for it. The pad merely shrinks, from 1.0 x 0.6 to 0.9 x 0.5 mm. The error string still holds
    // the message from above and has to be emptied by this call.
    d = smallSet();
    d.layers[1].apertures[1].size = QSizeF(0.1, 0.1);
    QVERIFY(buildDerivedLayers(d, settings(SolderMaskSettings::TENT_ALL, -0.05), nullptr, &error));
    QVERIFY(error.isEmpty());
}

void TestDerivedLayers::throughHoleSides() {
    Document d = smallSet();
    Aperture th = circle("th", 1.6, "ComponentPad");
    // The drill diameter on the aperture, together with the FOOTPRINT_PAD type, is what makes a
    // pad reach the other side.
    th.attributes.insert("DrillDiameterMillimeters", "0.800000000");
    d.layers[1].apertures.append(th);
    d.layers[1].primitives.append(padFlash("fp1", "th", QPointF(30, 10), "FOOTPRINT_PAD"));
    QVERIFY(buildDerivedLayers(d, SolderMaskSettings()));
    const Layer &bottom = d.layers.at(2);
    // The copy comes after the copper already there and keeps its net. Its id tells where it came
    // from: "pth_" + "top" + "_fp1".
    QCOMPARE(primitiveIds(bottom), QStringList({"p_bottom", "v_bottom", "pth_top_fp1"}));
    QCOMPARE(bottom.primitives.last().apertureId, QStringLiteral("pth_top_th"));
    QCOMPARE(bottom.primitives.last().attributes.value("GeneratedThroughHoleSide"), QStringLiteral("true"));
    QCOMPARE(bottom.primitives.last().attributes.value("NetName"), QStringLiteral("GND"));
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Soldermask,Top")),
             QStringList({"mask_top_p_top", "mask_top_fp1"}));
    // The added side is treated like any other pad of the bottom copper, so the prefixes stack up:
    // the copy "pth_top_fp1" becomes the opening "mask_bottom_pth_top_fp1".
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Soldermask,Bot")),
             QStringList({"mask_bottom_p_bottom", "mask_bottom_pth_top_fp1"}));
    // The drilled pad is missing from the paste of both sides, though both masks open it.
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Paste,Top")), QStringList{"paste_top_p_top"});
    QCOMPARE(primitiveIds(*findLayerByFileFunction(std::as_const(d), "Paste,Bot")),
             QStringList{"paste_bottom_p_bottom"});

    // A second run over the derived document adds neither a copy nor an opening.
    const Document once = d;
    QVERIFY(buildDerivedLayers(d, SolderMaskSettings()));
    QCOMPARE(primitiveIds(d.layers.at(2)), primitiveIds(once.layers.at(2)));
    QCOMPARE(primitiveIds(d.layers.at(1)), primitiveIds(once.layers.at(1)));
    // Layers 0 to 2 are the outline and the copper, so the loop covers the derived ones: mask,
    // paste and legend of both sides.
    for (qsizetype i = 3; i < d.layers.size(); ++i)
        QCOMPARE(primitiveIds(d.layers.at(i)), primitiveIds(once.layers.at(i)));
}

void TestDerivedLayers::roundedCorners_data() {
    // All rows start from a 1.0 x 0.6 mm copper pad and differ in its corner radius and the
    // expansion. An empty radius means that the opening must have neither a radius nor a macro
    // shape.
    QTest::addColumn<double>("expansion");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<QString>("copperRadius");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("apertureId");
    // Size and radius grow together: 1.0 + 2 * 0.05 = 1.1, 0.6 + 2 * 0.05 = 0.7, and the radius
    // 0.1 + 0.05 = 0.15.
    QTest::newRow("+0.05 mm") << 0.05 << "0.15"
                              << "0.100000000" << QSizeF(1.1, 0.7) << int(ApertureShape::Rectangle)
                              << "mask_top_rr_e50000";
    // The radius is compared as text, so the row spells out what 0.1 - 0.025 gives in double
    // arithmetic rather than a rounded 0.075.
    QTest::newRow("-0.025 mm") << -0.025 << "0.07500000000000001"
                               << "0.100000000" << QSizeF(0.95, 0.55) << int(ApertureShape::Rectangle)
                               << "mask_top_rr_e-25000";
    // The radius comes out at 0: a plain rectangle, which the writer accepts.
    QTest::newRow("-0.2 mm") << -0.2 << QString() << "0.100000000" << QSizeF(0.6, 0.2) << int(ApertureShape::Rectangle)
                             << "mask_top_rr_e-200000";
    // A copper radius of half the smaller side makes an obround.
    QTest::newRow("stadium") << 0.05 << QString() << "0.3" << QSizeF(1.1, 0.7) << int(ApertureShape::Obround)
                             << "mask_top_rr_e50000";
    // An unreadable radius is kept as it is.
    QTest::newRow("unreadable") << 0.05 << "abc"
                                << "abc" << QSizeF(1.1, 0.7) << int(ApertureShape::Rectangle) << "mask_top_rr_e50000";
}

void TestDerivedLayers::roundedCorners() {
    QFETCH(double, expansion);
    QFETCH(QString, radius);
    QFETCH(QString, copperRadius);
    QFETCH(QSizeF, size);
    QFETCH(int, shape);
    QFETCH(QString, apertureId);
    Document d = minimalSet();
    d.layers[1].apertures.append(roundedRectangle("rr", 1.0, 0.6, copperRadius, 0.0, "SMDPad,CuDef"));
    d.layers[1].primitives.append(padFlash("p", "rr", QPointF(10, 10)));
    QVERIFY(buildDerivedLayers(d, settings(SolderMaskSettings::TENT_ALL, expansion)));
    const Layer &mask = *findLayerByFileFunction(std::as_const(d), "Soldermask,Top");
    QCOMPARE(mask.apertures.size(), 1);
    const Aperture &opening = mask.apertures.first();
    QCOMPARE(opening.id, apertureId);
    // Sizes are compared with a tolerance, because sums such as 1.0 + 2 * 0.05 need not come out
    // at exactly the double written in the row.
    QVERIFY(std::abs(opening.size.width() - size.width()) < 1e-12);
    QVERIFY(std::abs(opening.size.height() - size.height()) < 1e-12);
    QCOMPARE(int(opening.shape), shape);
    QCOMPARE(opening.attributes.value("CornerRadiusMillimeters"), radius);
    // Radius and macro shape must come and go together. A plain rectangle or obround that still
    // carried the macro shape would fail here.
    QCOMPARE(opening.attributes.contains("GerberMacroShape"), !radius.isEmpty());
    if (radius == QLatin1String("abc"))
        return; // the writer refuses such a copper aperture in the first place
    QString error;
    // Runs the opening through the real writer, as an aperture may have the right size and still
    // be one the writer refuses.
    const EncodedGerberFile written = writeGerberX2(d, mask, PackageOptions(), &error);
    QVERIFY2(written.ok, qPrintable(error));
}

void TestDerivedLayers::webPairs_data() {
    QTest::addColumn<double>("web");
    QTest::addColumn<int>("pairs");
    // The two 1.0 mm circles of the test have centres 1.05 mm apart, which leaves a web of 0.05
    // mm: too narrow for 0.1, wide enough for 0.04. A web of 0 switches the check off.
    QTest::newRow("web 0.1") << 0.1 << 1;
    QTest::newRow("web 0.04") << 0.04 << 0;
    QTest::newRow("web 0") << 0.0 << 0;
}

void TestDerivedLayers::webPairs() {
    QFETCH(double, web);
    QFETCH(int, pairs);
    Document d = minimalSet();
    d.layers[1].apertures.append(circle("round", 1.0, "SMDPad,CuDef"));
    d.layers[1].primitives.append(padFlash("a", "round", QPointF(10, 10)));
    d.layers[1].primitives.append(padFlash("b", "round", QPointF(11.05, 10)));
    QStringList notes;
    QVERIFY(buildDerivedLayers(d, settings(SolderMaskSettings::TENT_ALL, 0.0, web), &notes));
    const Layer &mask = *findLayerByFileFunction(std::as_const(d), "Soldermask,Top");
    QCOMPARE(mask.attributes.value("MinimumMaskWebViolationCount"), QString::number(pairs));
    // The count stored while building and the one the public function gives for the finished layer
    // must agree.
    QCOMPARE(countMaskWebViolations(mask, web), pairs);
    if (pairs > 0)
        QVERIFY(notes.contains(
            "TOP solder mask: 1 opening pairs leave less than 0.100 mm mask web. Review them before ordering."));
}

void TestDerivedLayers::mappedSolderMaskLayer() {
    Document d = smallSet();
    // A mask layer already in the document takes the openings, and no generated one is added
    // beside it. It is found by its file function, not by its id.
    Layer cadMask = layer("gerber_layer_mask", "Soldermask,Top", "TOP");
    cadMask.attributes.insert("FilePolarity", "Positive");
    cadMask.attributes.insert("SourceLayerId", "mask");
    d.layers.append(cadMask);
    QVERIFY(buildDerivedLayers(d, settings(SolderMaskSettings::TENT_ALL, 0.05)));
    QVERIFY(!layerIds(d).contains("generated_soldermask_top"));
    const Layer &mask = *findLayerByFileFunction(std::as_const(d), "Soldermask,Top");
    QCOMPARE(mask.id, QStringLiteral("gerber_layer_mask"));
    // The layer keeps the polarity it came with, where a generated mask is Negative, but it still
    // receives the mask settings as attributes.
    QCOMPARE(mask.attributes.value("FilePolarity"), QStringLiteral("Positive"));
    QCOMPARE(mask.attributes.value("MaskExpansionMillimeters"), QStringLiteral("0.050000"));
    QCOMPARE(primitiveIds(mask), QStringList{"mask_top_p_top"});
}

void TestDerivedLayers::invalidSettings() {
    Document d = smallSet();
    const Document before = d;
    QString error;
    QVERIFY(!buildDerivedLayers(d, settings(SolderMaskSettings::TENT_ALL, 1.5), nullptr, &error));
    QCOMPARE(error, QStringLiteral("Solder-mask expansion must be between -1.000 and 1.000 mm."));
    // The settings must be refused before anything is changed: no layer added, and no through-hole
    // side put on the bottom copper.
    QCOMPARE(layerIds(d), layerIds(before));
    QCOMPARE(primitiveIds(d.layers.at(2)), primitiveIds(before.layers.at(2)));
}

void TestDerivedLayers::flashIndexAnswersAsThePlainLoop() {
    QRandomGenerator random(77);
    Layer target = layer("t", "Soldermask,Top", "TOP");
    // Shapes that are easily confused: the same 0.8 x 0.6 rectangle plain, turned and rounded, and
    // two rounded ones whose radius differs just in its spelling, "0.1" and "0.10". No verdict is
    // written down for them; the index has to give that of the plain loop.
    const QList<Aperture> kinds{circle("c", 0.5), aperture("r", ApertureShape::Rectangle, 0.8, 0.6),
                                aperture("r30", ApertureShape::Rectangle, 0.8, 0.6, QString(), 30.0),
                                roundedRectangle("rr", 0.8, 0.6, "0.1"), roundedRectangle("rr2", 0.8, 0.6, "0.10")};
    // One index serves the whole loop while the target keeps growing, so it also has to take in
    // flashes appended since the last question.
    EquivalentFlashIndex index;
    QList<Primitive> asked;
    int equal = 0;
    for (int i = 0; i < 3000; ++i) {
        // Questions near earlier flashes: the same point, one QPointF calls equal, or one just apart.
        QPointF at(random.bounded(50.0), random.bounded(50.0));
        if (random.bounded(2)) // on a boundary of the index's cells, where equal points may fall either side
            at = QPointF(std::round(at.x() * 1000) / 1000, std::round(at.y() * 1000) / 1000);
        if (!asked.isEmpty() && random.bounded(2)) {
            at = asked.at(random.bounded(int(asked.size()))).points.first();
            // 0 keeps the point. 1 moves it by 4e-13 of its value, inside the relative 1e-12 that
            // QPointF allows. 2 adds 1e-9 mm, which is outside, since at 50 mm the allowance is
            // 5e-11. 3 adds either nothing or 5 * 0.001 = 0.005 mm.
            const int nudge = random.bounded(4);
            if (nudge == 1)
                at *= random.bounded(2) ? 1.0 + 4e-13 : 1.0 - 4e-13;
            else if (nudge == 2)
                at += QPointF(1e-9, 0);
            else if (nudge == 3)
                at += QPointF(kinds.size() * 1e-3 * random.bounded(2), 0);
        }
        if (random.bounded(50) == 0)
            at = QPointF(2e9, random.bounded(5.0)); // too far out for the cells
        Primitive question = flash(QStringLiteral("q%1").arg(i), QString(), at);
        if (random.bounded(100) == 0)
            question.points.clear();
        const Aperture &shape = kinds.at(random.bounded(int(kinds.size())));
        const bool plain = hasEquivalentFlash(target, question, shape);
        QCOMPARE(index.contains(target, question, shape), plain);
        equal += plain ? 1 : 0;
        // Just flashes without an equal are added, two out of three on average, so that the target
        // holds no repeats and both answers keep occurring.
        if (!plain && random.bounded(3)) {
            Aperture added = shape;
            // The ids repeat after 40 rounds, and the shape first stored under an id stays. A
            // later flash may therefore sit on another shape than the one asked about; both
            // answers are still given for the same target.
            added.id = QStringLiteral("a%1").arg(i % 40);
            if (!apertureWithId(target, added.id))
                target.apertures.append(added);
            question.apertureId = added.id;
            target.primitives.append(question);
            asked.append(question);
        }
    }
    // Guards the test itself: if hardly any question had an equal flash, the two could agree by
    // saying no throughout.
    QVERIFY(equal > 200);
}

void TestDerivedLayers::generatedBoardAsThePlainLoops() {
    const Document generated = generatedSet(2150, 4242);
    // With links L0 to L6 on the board, opening L1 and L3 leaves VIAs on both sides of the
    // decision.
    const SolderMaskSettings s = settings(SolderMaskSettings::OPEN_SELECTED, 0.03, 0.1, {"L1", "L3"});
    Document indexed = generated;
    QVERIFY(buildDerivedLayers(indexed, s));
    const Document plain = plainDerived(generated, s);
    QCOMPARE(layerIds(indexed), layerIds(plain));
    for (qsizetype i = 0; i < plain.layers.size(); ++i) {
        // The ids are compared in order, so the indexed build has to place its flashes in the same
        // sequence as the plain loops, not just find the same set.
        QCOMPARE(primitiveIds(indexed.layers.at(i)), primitiveIds(plain.layers.at(i)));
        QCOMPARE(indexed.layers.at(i).apertures.size(), plain.layers.at(i).apertures.size());
    }
    for (const QString &function : {QStringLiteral("Soldermask,Top"), QStringLiteral("Soldermask,Bot")}) {
        const Layer &mask = *findLayerByFileFunction(std::as_const(indexed), function);
        // Most flashes are pads and get an opening, so a mask much below 2,000 would mean that the
        // board is too small for the comparison to say much.
        QVERIFY2(mask.primitives.size() > 1900, qPrintable(QString::number(mask.primitives.size())));
        const int count = mask.attributes.value("MinimumMaskWebViolationCount").toInt();
        // There must be narrow webs to count, or two wrong counts of 0 would pass as equal. The
        // 0.1 below has to stay the web given in the settings.
        QVERIFY(count > 10);
        QCOMPARE(count, plainWebCount(mask, 0.1));
    }
}

void TestDerivedLayers::derivedAheadAsDerivedNow_data() {
    QTest::addColumn<Document>("unnamed");
    QTest::addColumn<SolderMaskSettings>("maskSettings");
    QTest::addColumn<bool>("copperAreasAfter"); // the copper's areas are put in front of its layers after
    Document generated = generatedSet(300, 99);
    QTest::newRow("through-hole pads, opened VIAs")
        << generated << settings(SolderMaskSettings::OPEN_SELECTED, 0.03, 0.1, {"L1", "L3"}) << false;
    QTest::newRow("copper areas put in after")
        << generated << settings(SolderMaskSettings::OPEN_SELECTED, 0.03, 0.1, {"L1", "L3"}) << true;
    Document withCadMask = generatedSet(60, 7);
    Layer cadMask = layer("gerber_layer_mask", "Soldermask,Bot", "BOTTOM");
    cadMask.attributes.insert("SourceLayerId", "mask");
    // The mapped mask brings a pad of its own, so openings are added to a layer that already has a
    // primitive and an aperture.
    cadMask.primitives.append(padFlash("m1", "rect", QPointF(3, 3)));
    cadMask.apertures.append(aperture("rect", ApertureShape::Rectangle, 0.8, 0.6, "OtherPad,Manual"));
    withCadMask.layers.append(cadMask);
    QTest::newRow("a mapped mask layer") << withCadMask << settings(SolderMaskSettings::OPEN_ALL, 0.05) << false;
    Document tiny = smallSet();
    // Makes the bottom VIA's opening vanish, 0.1 - 2 * 0.05 = 0, while OPEN_ALL asks for it. In
    // this row both ways must fail, with the same message.
    tiny.layers[2].apertures[1].size = QSizeF(0.1, 0.1);
    QTest::newRow("an opening removed") << tiny << settings(SolderMaskSettings::OPEN_ALL, -0.05) << true;
    QTest::newRow("invalid settings") << smallSet() << settings(SolderMaskSettings::TENT_ALL, 1.5) << false;
}

void TestDerivedLayers::derivedAheadAsDerivedNow() {
    // The net names come after the derivation ahead: the through-hole pads change theirs, VIAs lose them, and the
    // mapped mask layer's pad gets one. The document then derived is the one derived now, file for file.
    // The copper's areas may be left out of the document derived ahead: the derivation reads only flashes of the
    // copper. Here they lie under the pads and VIAs, before them on their layer, as the mapping puts them.
    QFETCH(Document, unnamed);
    QFETCH(SolderMaskSettings, maskSettings);
    QFETCH(bool, copperAreasAfter);
    // unnamed stays as it is for the derivation ahead, while whole, and named after it, become the
    // document the result is put into.
    Document whole = unnamed;
    if (copperAreasAfter) {
        for (Layer &layer : whole.layers) {
            if (!isCopperLayer(layer))
                continue;
            // Putting an area and a clearance in front moves each flash up by two places on its
            // layer, so a flash remembered by its bare position in unnamed would point at the
            // wrong primitive here.
            QList<Primitive> areas{
                region(layer.id + "_area", {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}),
                region(layer.id + "_clearance", {{9, 9}, {11, 9}, {11, 11}, {9, 11}, {9, 9}}, false)};
            areas.append(layer.primitives);
            layer.primitives = areas;
        }
    }
    Document named = whole;
    int n = 0;
    for (Layer &layer : named.layers) {
        // The names run through N0 to N4 over all layers, and every primitive but the VIAs gets
        // one, openings already on the mapped mask included. Anything still carrying the GND of
        // padFlash would show up as a difference.
        for (Primitive &primitive : layer.primitives) {
            const QString type = primitive.attributes.value("ObjectType");
            if (type == QLatin1String("VIA"))
                primitive.attributes.remove("NetName");
            else
                primitive.attributes.insert("NetName", QStringLiteral("N%1").arg(n++ % 5));
        }
    }
    Document now = named;
    QStringList notesNow;
    QString errorNow;
    const bool okNow = buildDerivedLayers(now, maskSettings, &notesNow, &errorNow);
    Document later = named;
    QStringList notesLater;
    // Starts with leftover text so that a success has to clear it, just as buildDerivedLayers
    // does.
    QString errorLater = QStringLiteral("left over");
    // The derivation ahead sees neither the new names nor the added areas; putDerivedLayers has to
    // fit its result into the document that has both.
    const bool okLater = putDerivedLayers(later, deriveLayersAhead(unnamed, maskSettings), &notesLater, &errorLater);
    QCOMPARE(okLater, okNow);
    QCOMPARE(errorLater, errorNow);
    QCOMPARE(notesLater, notesNow);
    // A row that fails has been compared by result, message and notes, and has no finished layers
    // to look at.
    if (!okNow)
        return;
    QCOMPARE(layerIds(later), layerIds(now));
    for (qsizetype i = 0; i < now.layers.size(); ++i) {
        const Layer &a = later.layers.at(i);
        const Layer &b = now.layers.at(i);
        // The layer attributes include the web violation count, so that has to match too.
        QCOMPARE(a.attributes, b.attributes);
        // Equal id lists also mean equal lengths, which makes the index k below valid for both
        // layers.
        QCOMPARE(primitiveIds(a), primitiveIds(b));
        for (qsizetype k = 0; k < b.primitives.size(); ++k)
            QCOMPARE(a.primitives.at(k).attributes, b.primitives.at(k).attributes);
        // One creation time for both files: the two writes may fall on either side of a second.
        PackageOptions options;
        options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QString writeError;
        // Comparing the written files covers what the checks above leave out, such as the
        // apertures and positions.
        QCOMPARE(writeGerberX2(later, a, options, &writeError).content,
                 writeGerberX2(now, b, options, &writeError).content);
    }
}

QTEST_MAIN(TestDerivedLayers)
#include "tst_derivedlayers.moc"
