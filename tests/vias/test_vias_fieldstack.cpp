/*
 * Tests how ViaField picks the copper layers that belong to an active layer, and how it
 * fingerprints the project data that a via field depends on. Both tests are table-driven: Qt runs
 * the test once per row of its _data function, and the row's "change" text picks the edit made to
 * a fresh FieldBoard. The first test compares layer ids and the exact message. The second takes a
 * fingerprint, makes one small edit and expects different bytes. Since each row builds its own
 * board, rows don't affect one another.
 */
#include "viafieldfixture.h"

#include <QtTest>

using fieldfixtures::FieldBoard;
using fieldfixtures::px;

namespace {

// Shared by the rows where the active layer itself cannot be used. The text is compared in full,
// so both language halves must match.
const QString kSelect =
    QStringLiteral("Select a synchronized CAD copper layer / Выберите синхронизированный слой меди CAD.");

// Runs the validation and reduces the returned layer pointers to ids, so a row can state its
// result as plain strings. The pointers are read before the function returns and are not kept. A
// refusal shows up as an empty list.
QStringList stackIds(const QList<ProjectImage> &layers, const QString &activeLayerId, QString *error) {
    ViaField::Parameters parameters;
    // Only the active layer is set, so the other parameters keep their defaults in each row.
    parameters.activeLayerId = activeLayerId;
    *error = QStringLiteral("stale");
    QStringList ids;
    for (const ProjectImage *layer : ViaField::validateLayerStack(layers, parameters, error))
        ids.append(layer->id());
    return ids;
}

// Hands over the project's layers, links and placed components together. The components go in by
// pointer, unlike the other two.
QByteArray fingerprint(const FieldBoard &board) {
    return ViaField::layerStackFingerprint(board.project.layers(), board.project.viaLinks(),
                                           &board.project.componentInstances());
}

} // namespace

class FieldStackTest : public QObject {
    Q_OBJECT

private slots:
    void layerStack_data();
    void layerStack();
    void fingerprintFollowsEveryInput_data();
    void fingerprintFollowsEveryInput();
};

// An empty "change" leaves the board as the fixture built it. Other texts must match a branch in
// layerStack() exactly, because an unmatched one would test the unchanged board.
void FieldStackTest::layerStack_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("error");

    // Expected order is TOP, the inner layers by rising index, then BOTTOM. It does not depend on
    // which of these layers is the active one, as the first two rows show with "inner2" and
    // "bottom".
    const QStringList ordered{"top", "inner1", "inner2", "bottom"};
    QTest::newRow("inner layers by index") << ""
                                           << "inner2" << ordered << "";
    // The added layer is a second TOP, but in another synchronization group. If it were counted,
    // the row would end in the "Exactly one TOP and BOTTOM" message instead of the normal stack.
    QTest::newRow("outline and other groups ignored") << "other group"
                                                      << "bottom" << ordered << "";
    QTest::newRow("unknown id") << ""
                                << "missing" << QStringList() << kSelect;
    QTest::newRow("Crop layer") << "crop"
                                << "top" << QStringList() << kSelect;
    QTest::newRow("silkscreen layer") << "silkscreen"
                                      << "top" << QStringList() << kSelect;
    // The outline layer exists on the unchanged board, yet it is no copper layer and so cannot be
    // the active one.
    QTest::newRow("Board Outline layer") << ""
                                         << "outline" << QStringList() << kSelect;
    QTest::newRow("unsynchronized layer") << "unsynchronized"
                                          << "top" << QStringList() << kSelect;
    // Two layers answer to "top": the original CAD layer and a WORKING_COPY appended after it. The
    // refusal expected here means that the later one decides.
    QTest::newRow("last of a repeated id") << "repeated id"
                                           << "top" << QStringList() << kSelect;
    QTest::newRow("two INNER 2") << "two inner 2"
                                 << "top" << QStringList() << "Invalid INNER layer order.";
    QTest::newRow("two INNER without a number") << "unnumbered"
                                                << "top" << QStringList() << "Invalid INNER layer order.";
    // A locked layer gets its own message with the layer's name, not the general request to select
    // another layer.
    QTest::newRow("locked active layer") << "locked top"
                                         << "top" << QStringList() << "Layer is unsynchronized or locked: TOP";
    QTest::newRow("two TOP") << "two top"
                             << "top" << QStringList() << "Exactly one TOP and BOTTOM layer required.";
    // BOTTOM is turned into INNER 3, a number not yet taken, so the inner order stays valid and
    // the missing side is what gets reported.
    QTest::newRow("no BOTTOM") << "no bottom"
                               << "top" << QStringList() << "Exactly one TOP and BOTTOM layer required.";
    // The message names the layer, INNER1, and not the side text "BOARD" that was stored in it.
    QTest::newRow("unknown side") << "unknown side"
                                  << "top" << QStringList() << "Unknown copper side: INNER1";
}

void FieldStackTest::layerStack() {
    QFETCH(QString, change);
    QFETCH(QString, active);
    QFETCH(QStringList, ids);
    QFETCH(QString, error);
    FieldBoard board;
    QList<ProjectImage> &layers = board.project.layers();
    if (change == QLatin1String("other group")) {
        // Taken by value, so appending to the list below cannot invalidate what is being appended.
        ProjectImage other = board.layer(QStringLiteral("top"));
        other.setId(QStringLiteral("top_b"));
        other.setSynchronizationGroupId(QStringLiteral("another"));
        layers.append(other);
    } else if (change == QLatin1String("crop")) {
        board.layer(QStringLiteral("top")).setLayerKind(QStringLiteral("CROP"));
    } else if (change == QLatin1String("silkscreen")) {
        board.layer(QStringLiteral("top")).setGerberLayerType(QStringLiteral("SILKSCREEN"));
    } else if (change == QLatin1String("unsynchronized")) {
        board.layer(QStringLiteral("top")).setSynchronizationGroupId(QString());
    } else if (change == QLatin1String("repeated id")) {
        ProjectImage copy = board.layer(QStringLiteral("top"));
        copy.setLayerKind(QStringLiteral("WORKING_COPY"));
        layers.append(copy);
    } else if (change == QLatin1String("two inner 2")) {
        // INNER 1 now carries the same number as INNER 2, which leaves the order between them
        // undefined.
        board.layer(QStringLiteral("inner1")).setGerberLayerIndex(2);
    } else if (change == QLatin1String("unnumbered")) {
        // Without a stored number both layers count as INNER 1.
        board.layer(QStringLiteral("inner1")).setGerberLayerIndex(0);
        board.layer(QStringLiteral("inner2")).setGerberLayerIndex(0);
    } else if (change == QLatin1String("locked top")) {
        board.layer(QStringLiteral("top")).setLocked(true);
    } else if (change == QLatin1String("two top")) {
        board.layer(QStringLiteral("inner2")).setGerberLayerSide(QStringLiteral("TOP"));
    } else if (change == QLatin1String("no bottom")) {
        board.layer(QStringLiteral("bottom")).setGerberLayerSide(QStringLiteral("INNER"));
        board.layer(QStringLiteral("bottom")).setGerberLayerIndex(3);
    } else if (change == QLatin1String("unknown side")) {
        board.layer(QStringLiteral("inner1")).setGerberLayerSide(QStringLiteral("BOARD"));
    }
    QString message;
    // Has to come before the message check, because stackIds() is what fills the message. The
    // order of the ids counts as well as their presence.
    QCOMPARE(stackIds(layers, active, &message), ids);
    QCOMPARE(message, error);
}

void FieldStackTest::fingerprintFollowsEveryInput_data() {
    // Each text serves as both row name and "change" value. A text without a matching branch in
    // the test leaves the board untouched, so its row fails at the final comparison instead of
    // passing unnoticed.
    QTest::addColumn<QString>("change");
    for (const char *change :
         {"lock a layer", "unlock a layer", "renumber an inner layer", "reorder layers", "add a layer",
          "remove a layer", "grow a copper canvas", "move an NPTH hole", "resize an NPTH hole", "move an outline point",
          "move an outline precise point", "unfinish an outline trace", "offset an outline trace",
          "realign the outline", "recalibrate the outline", "add a link member", "move a copper trace",
          "move a placed component"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void FieldStackTest::fingerprintFollowsEveryInput() {
    QFETCH(QString, change);
    FieldBoard board;
    // The branches below index the first hole, outline trace, copper trace, link and component
    // without checking, so the board must hold one of each by then.
    board.obstacles();
    // Locked before the first fingerprint is taken, so that "unlock a layer" has a state to
    // change.
    board.layer(QStringLiteral("inner1")).setLocked(true);
    const QByteArray before = fingerprint(board);
    QCOMPARE(before.size(), 32);
    // Equal input must give equal bytes, both on a second call and for a copied board. Without
    // this, the inequality at the end would prove nothing.
    QCOMPARE(fingerprint(board), before);
    QCOMPARE(fingerprint(FieldBoard(board)), before);

    QList<ProjectImage> &layers = board.project.layers();
    // Refers to an element inside the layer list, so it must not be used after a branch that adds,
    // moves or removes layers.
    ProjectImage &outline = board.layer(QStringLiteral("outline"));
    const QList<CADTrace> drawn = outline.traces();
    // Trace edits are made on this copy and written back once at the end; "drawn" stays as the
    // state to compare with.
    QList<CADTrace> edges = drawn;
    if (change == QLatin1String("lock a layer")) {
        board.layer(QStringLiteral("bottom")).setLocked(true);
    } else if (change == QLatin1String("unlock a layer")) {
        board.layer(QStringLiteral("inner1")).setLocked(false);
    } else if (change == QLatin1String("renumber an inner layer")) {
        // INNER 1 still comes before INNER 3, so the order of the stack is the same and only the
        // stored number differs.
        board.layer(QStringLiteral("inner2")).setGerberLayerIndex(3);
    } else if (change == QLatin1String("reorder layers")) {
        // No layer changes here, only the places of the second and third, so the order of the list
        // has to count too.
        layers.move(1, 2);
    } else if (change == QLatin1String("add a layer")) {
        // A silkscreen layer can't be part of the copper stack, but adding it must still change
        // the fingerprint.
        ProjectImage extra =
            fieldfixtures::fieldLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), 0);
        layers.append(extra);
    } else if (change == QLatin1String("remove a layer")) {
        layers.removeAt(2);
    } else if (change == QLatin1String("grow a copper canvas")) {
        board.layer(QStringLiteral("inner2")).setImageWidth(3001);
    } else if (change == QLatin1String("move an NPTH hole") || change == QLatin1String("resize an NPTH hole")) {
        // Works on a copy of the holes that is handed back through the setter; position and
        // diameter are tested in separate rows.
        QList<MechanicalHole> holes = outline.mechanicalHoles();
        if (change == QLatin1String("move an NPTH hole"))
            holes[0].center += QPointF(0.5, 0.0);
        else
            holes[0].diameter_mm = 1.1;
        outline.setMechanicalHoles(holes);
    } else if (change == QLatin1String("move an outline point")) {
        edges[0].points[1] += QPoint(1, 0);
    } else if (change == QLatin1String("move an outline precise point")) {
        // Adds one precise point for each whole-pixel point, a quarter pixel to the right: (10,
        // 20) gives (10.25, 20). The whole-pixel points stay as they were, so only the precise
        // ones can make the difference.
        for (const QPoint &point : std::as_const(edges[0].points))
            edges[0].precise_points.append(QPointF(point) + QPointF(0.25, 0.0));
    } else if (change == QLatin1String("unfinish an outline trace")) {
        edges[0].unfinished = true;
    } else if (change == QLatin1String("offset an outline trace")) {
        // The points stay in place; the half-pixel offset alone must be noticed.
        edges[0].placement_offset_px = QPointF(0.0, 0.5);
    } else if (change == QLatin1String("realign the outline")) {
        outline.setSynchronizationTransform(QTransform::fromTranslate(1.0, 0.0));
    } else if (change == QLatin1String("recalibrate the outline")) {
        outline.setCalibrationMillimeters(1.01);
    } else if (change == QLatin1String("add a link member")) {
        // The new member names a via "x" on INNER 1. Only the link record grows; no layer is
        // touched.
        board.project.viaLinks()[0].members.append(ViaLinking::Member{QStringLiteral("inner1"), QStringLiteral("x")});
    } else if (change == QLatin1String("move a copper trace")) {
        QList<CADTrace> traces = board.layer(QStringLiteral("top")).traces();
        traces[0].points[0] += QPoint(0, 1);
        board.layer(QStringLiteral("top")).setTraces(traces);
    } else if (change == QLatin1String("move a placed component")) {
        board.project.componentInstances()[0].position_mm += QPointF(0.1, 0.0);
    }
    // Writes the traces back only when a branch edited them. This relies on the trace comparison
    // seeing precise points, the unfinished flag and the offset; an edit it overlooked would be
    // dropped here and fail the check below.
    if (edges != drawn)
        board.layer(QStringLiteral("outline")).setTraces(edges);
    QVERIFY(fingerprint(board) != before);
}

QTEST_GUILESS_MAIN(FieldStackTest)
#include "test_vias_fieldstack.moc"
