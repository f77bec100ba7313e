// Finished drills of VIAs: the survey, the largest common drill and its refusals, and the fill of the open project
// through the layer editor as one undo step that a single Undo takes back on every layer.

#include "builderfixtures.h"
#include "cadlayereditor.h"
#include "missingviadrillfill.h"
#include "viadrilldata.h"

#include <QtTest>

using namespace BuilderFixtures;
using namespace Gerber;

namespace {

// A copperMm of 0 leaves the copper width as the fixture set it. With the radius of 4 px such a
// VIA is surveyed as 0.8 mm wide, as "zero" in survey() shows.
CADVia viaOf(const QString &id, double drillMm, double copperMm) {
    CADVia via = fixtures::via(id, QPointF(100, 100), 4.0);
    via.drill_diameter_mm = drillMm;
    if (copperMm > 0.0)
        via.copper_diameter_mm = copperMm;
    return via;
}

// TOP stands before BOTTOM in the layer list, and the expected lists in these tests rely on that
// order. The outline layer gets no VIAs.
CADProject board(const QList<CADVia> &top, const QList<CADVia> &bottom) {
    CADProject project;
    project.layers() = {outlineLayer(400, 300), copperLayer("top", "TOP"), copperLayer("bottom", "BOTTOM")};
    layerOf(project, "top").setVias(top);
    layerOf(project, "bottom").setVias(bottom);
    return project;
}

// Flattens the project in layer order, then VIA order, so two snapshots of the same project can be
// compared index by index.
QList<double> drills(const CADProject &project) {
    QList<double> values;
    for (const ProjectImage &layer : project.layers()) {
        for (const CADVia &via : layer.vias())
            values.append(via.drill_diameter_mm);
    }
    return values;
}

// One line per record: problem number, layer/VIA, drill, copper. The problem is printed as a
// number, so reordering its enum values changes the expected strings.
QStringList describe(const QList<ViaDrillRecord> &records) {
    QStringList lines;
    for (const ViaDrillRecord &r : records)
        lines.append(QStringLiteral("%1 %2/%3 %4 %5")
                         .arg(int(r.problem))
                         .arg(r.layerId, r.viaId)
                         .arg(r.drillDiameter)
                         .arg(r.copperDiameter));
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and feeds completion() once for each
// row that completion_data() adds.
class TestViaDrillData : public QObject {
    Q_OBJECT

private slots:
    void survey();
    void completion_data();
    void completion();
    void fillIsOneUndoStep();
    void fillWithoutAnActiveCadLayer();
    void fillRefusals();
};

void TestViaDrillData::survey() {
    // With neither a copper diameter nor a radius there is no width to derive, and the VIA is
    // expected as problem 2 with copper 0.
    CADVia noCopper = viaOf("c0", 0.3, 0.0);
    noCopper.radius_px = 0.0;
    // One VIA per outcome: "ok" must not be reported, a drill of 0 or -1 counts as missing, and
    // NaN or a drill equal to the copper counts as invalid.
    CADProject project = board(
        {viaOf("ok", 0.3, 0.6), viaOf("nan", qQNaN(), 0.6), viaOf("minus", -1, 0.6), viaOf("same", 0.3, 0.3), noCopper},
        {viaOf("zero", 0.0, 0.0)});
    // Only copper CAD layers are surveyed.
    ProjectImage silk = cadLayer("silk", "SILKSCREEN", "TOP");
    // The zero drill would show up as missing if silkscreen were surveyed, so its absence below is
    // the actual check.
    silk.setVias({viaOf("s", 0.0, 0.6)});
    project.layers().append(silk);
    const ViaDrillData data = collectViaDrillData(project);
    QCOMPARE(describe(data.missing), QStringList({"0 top/minus -1 0.6", "0 bottom/zero 0 0.8"}));
    QCOMPARE(describe(data.invalid), QStringList({"1 top/nan nan 0.6", "1 top/same 0.3 0.3", "2 top/c0 0.3 0"}));
    QCOMPARE(data.missing.first().linkId, QString());
}

void TestViaDrillData::completion_data() {
    QTest::addColumn<QList<CADVia>>("vias");
    QTest::addColumn<double>("drill");
    QTest::addColumn<double>("largest");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("error");
    // Only "a" and "b" lack a drill. The narrower copper sets the limit: 0.6 mm less a margin of
    // 0.000001 gives the 0.599999 expected as the largest drill.
    const QList<CADVia> two{viaOf("a", 0.0, 0.6), viaOf("b", 0.0, 0.8), viaOf("done", 0.3, 0.8)};
    QTest::newRow("0.5 mm") << two << 0.5 << 0.599999 << 2 << QString();
    // The drill must be strictly smaller than the copper, so 0.6 in 0.6 is refused and no VIA
    // changes, not even "b" with its 0.8 mm.
    QTest::newRow("0.6 mm") << two << 0.6 << 0.599999 << 0
                            << "Finished drill diameter 0.600 mm is not smaller than every affected VIA copper "
                               "diameter. Use a value below 0.600 mm.";
    QTest::newRow("not positive") << two << 0.0 << 0.599999 << 0 << "Finished drill diameter must be positive.";
    QTest::newRow("NaN") << two << qQNaN() << 0.599999 << 0 << "Finished drill diameter must be positive.";
    QTest::newRow("drill -1 is missing") << QList<CADVia>{viaOf("a", -1, 0.6)} << 0.4 << 0.599999 << 1 << QString();
    // An invalid VIA blocks the whole fill: "a" could take 0.1 mm, yet nothing changes because "b"
    // has no copper left around its hole.
    QTest::newRow("drill as wide as copper")
        << QList<CADVia>{viaOf("a", 0.0, 0.6), viaOf("b", 0.3, 0.3)} << 0.1 << 0.599999 << 0
        << "The project contains VIA geometry with invalid copper or drill dimensions.";
    // Without a missing drill the largest value is 0, but asking for 0.2 is no error: the result
    // is 0 changes and an empty message.
    QTest::newRow("nothing missing") << QList<CADVia>{viaOf("a", 0.3, 0.6)} << 0.2 << 0.0 << 0 << QString();
}

void TestViaDrillData::completion() {
    QFETCH(QList<CADVia>, vias);
    QFETCH(double, drill);
    QFETCH(double, largest);
    QFETCH(int, changed);
    QFETCH(QString, error);
    CADProject project = board(vias, {});
    QVERIFY(std::abs(maximumFinishedDrill(collectViaDrillData(project)) - largest) < 1e-12);
    const QList<double> before = drills(project);
    // A message left over from earlier must be cleared on success, so the rows with an empty error
    // fail if the call leaves it alone.
    QString message = QStringLiteral("stale");
    QCOMPARE(assignMissingFinishedDrill(project, drill, &message), changed);
    QCOMPARE(message, error);
    const QList<double> after = drills(project);
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Both 0 and -1 count as missing. After a refusal changed is 0, so the comparison then
        // demands that each drill kept its old value.
        const bool missing = before.at(i) <= 0.0;
        QCOMPARE(after.at(i), missing && changed > 0 ? drill : before.at(i));
    }
}

void TestViaDrillData::fillIsOneUndoStep() {
    CADProject project = board({viaOf("t1", 0.0, 0.6), viaOf("t2", 0.35, 0.6)}, {viaOf("b1", -1.0, 0.8)});
    const QList<CADVia> topBefore = layerOf(project, "top").vias();
    const QList<CADVia> bottomBefore = layerOf(project, "bottom").vias();
    CADLayerEditor editor;
    // The editor works on the project's own lists through these pointers, so the project must
    // outlive it, and edits are visible in the project at once.
    editor.setProjectData(&project.layers(), &project.viaLinks());
    // The active layer has nothing to fill. The fill must still reach TOP and BOTTOM and record
    // both in one step.
    editor.setActiveLayer(&layerOf(project, "outline"));
    QString error;
    QCOMPARE(fillMissingViaDrills(editor, 0.3, &error), 2);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(drills(project), QList<double>({0.3, 0.35, 0.3}));
    QCOMPARE(editor.undoStepCount(), 1);

    QVERIFY(editor.undo());
    // Whole VIAs are compared, so b1 must return to its original -1 and not to 0, although both
    // mean missing.
    QCOMPARE(layerOf(project, "top").vias(), topBefore);
    QCOMPARE(layerOf(project, "bottom").vias(), bottomBefore);
    QVERIFY(editor.redo());
    QCOMPARE(drills(project), QList<double>({0.3, 0.35, 0.3}));

    // Nothing left to fill: no step, no message.
    QCOMPARE(fillMissingViaDrills(editor, 0.3, &error), 0);
    QVERIFY(error.isEmpty());
    QCOMPARE(editor.undoStepCount(), 1);
}

void TestViaDrillData::fillWithoutAnActiveCadLayer() {
    CADProject project = board({viaOf("t1", 0.35, 0.6)}, {viaOf("b1", 0.0, 0.8)});
    const QList<CADVia> bottomBefore = layerOf(project, "bottom").vias();
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    QString error;
    // With no active layer and no callback to open one, the fill refuses before it touches a VIA.
    QCOMPARE(fillMissingViaDrills(editor, 0.4, &error), 0);
    QCOMPARE(error, QStringLiteral("Open a CAD layer on the canvas to fill the missing VIA drills."));
    QCOMPARE(layerOf(project, "bottom").vias(), bottomBefore);

    // The canvas shows the first layer the fill changes, and the step lives in its history.
    QStringList asked;
    // Stands in for the canvas: it opens the requested layer and returns true to let the fill go
    // on. The list records which layers were asked for.
    const auto activate = [&](const QString &layerId) {
        asked.append(layerId);
        editor.setActiveLayer(&layerOf(project, layerId));
        return true;
    };
    QCOMPARE(fillMissingViaDrills(editor, 0.4, &error, activate), 1);
    // TOP is passed over because t1 already has its 0.35 mm drill.
    QCOMPARE(asked, QStringList{"bottom"});
    QCOMPARE(editor.activeLayer()->id(), QStringLiteral("bottom"));
    QVERIFY(editor.undo());
    QCOMPARE(layerOf(project, "bottom").vias(), bottomBefore);
}

void TestViaDrillData::fillRefusals() {
    CADProject project = board({viaOf("t1", 0.0, 0.6)}, {viaOf("b1", 0.0, 0.8)});
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setActiveLayer(&layerOf(project, "top"));
    QString error;
    // 0.7 mm would fit b1 with its 0.8 mm copper but not t1 with 0.6 mm, and one misfit refuses
    // the fill for both.
    QCOMPARE(fillMissingViaDrills(editor, 0.7, &error), 0);
    QCOMPARE(error, QStringLiteral("Finished drill diameter 0.700 mm is not smaller than every affected VIA copper "
                                   "diameter. Use a value below 0.600 mm."));
    // The lock is on a layer other than the active one. TOP could be filled, but the fill is all
    // or nothing, so t1 must keep its 0 as well.
    layerOf(project, "bottom").setLocked(true);
    QCOMPARE(fillMissingViaDrills(editor, 0.4, &error), 0);
    QCOMPARE(error, QStringLiteral("CAD layer 'bottom' is locked. Unlock it to fill the missing VIA drills."));
    QCOMPARE(drills(project), QList<double>({0.0, 0.0}));
    QCOMPARE(editor.undoStepCount(), 0);
}

// The moc output has to be included at the end because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestViaDrillData)
#include "tst_viadrilldata.moc"
