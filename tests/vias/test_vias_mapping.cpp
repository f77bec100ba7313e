/*
 * Checks how a VIA centre on one copper layer is carried to another layer of the same
 * synchronization group, when that mapping is refused and with what text, and what is built from
 * links and stacks on top of it: contact views, link lookup and passage marks. The tests build
 * their own ThroughViaBoard and change its layers or links before calling ViaStack. Where a test
 * maps directly, it makes the canvas rectangle cache after those changes and passes it to
 * mapViaCentreToLayer(), which yields a point or nothing plus an error text.
 */
#include "throughviafixture.h"
#include "throughviamodel.h"

#include <QtTest>

using fixtures::ThroughViaBoard;

// Qt Test runs the private slots as separate tests. It pairs refusals() with refusals_data() by
// the _data suffix and calls refusals() once for every row.
class ViaMappingTest : public QObject {
    Q_OBJECT

private slots:
    void mapsBetweenLayersOfTheGroup();
    void refusals_data();
    void refusals();
    void canvasRectangleWithReplacementPhoto();
    void contactViewAndQueries();
    void passageMarks();
};

void ViaMappingTest::mapsBetweenLayersOfTheGroup() {
    ThroughViaBoard board;
    LayerCanvasRectCache cache = ViaStack::makeCanvasRectCache(board.layers);
    const QPointF master(400.0, 300.0);
    // The list holds C strings, so a QString is made for each pass and the loop variable is a
    // value, not a reference. TOP is included to cover mapping a layer onto itself.
    for (const QString id : {"top", "inner2", "inner1", "bottom"}) {
        const std::optional<QPointF> point =
            ViaStack::mapViaCentreToLayer(cache, board.layer(QStringLiteral("top")), master, board.layer(id));
        // This check returns from the test when there is no point, which is what makes the
        // dereferences below valid.
        QVERIFY2(point, qPrintable(id));
        QVERIFY(QLineF(*point, board.onLayer(id, master)).length() < 1e-9);
        // And back, from that layer onto TOP.
        const std::optional<QPointF> back =
            ViaStack::mapViaCentreToLayer(cache, board.layer(id), *point, board.layer(QStringLiteral("top")));
        QVERIFY(back && QLineF(*back, master).length() < 1e-9);
    }
    // A precise centre is what a VIA is mapped from.
    CADVia via;
    // The two centres differ on purpose: (10, 10) is what rounding (10.4, 9.6) gives, so the
    // result shows which field was read. Once the precise centre is reset, the integer centre is
    // the fallback.
    via.center = QPoint(10, 10);
    via.precise_image_center = QPointF(10.4, 9.6);
    QCOMPARE(ViaStack::viaCentre(via), QPointF(10.4, 9.6));
    via.precise_image_center.reset();
    QCOMPARE(ViaStack::viaCentre(via), QPointF(10, 10));
}

void ViaMappingTest::refusals_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("message"); // empty: the mapping succeeds

    // The texts are compared in full, so layer title, layer id, number format and punctuation are
    // all part of the expected behaviour.
    const QString prefix = QStringLiteral("Слой «INNER1» [inner1]: ");
    // The number in the first column selects a case of the switch in refusals(); 0 matches no case
    // and leaves the board as built.
    QTest::newRow("scale within 1e-6") << 1 << QPointF(500, 500) << QString();
    QTest::newRow("scale off") << 2 << QPointF(500, 500)
                               << prefix + QStringLiteral("масштаб не совпадает с общей калибровкой «TOP»: 0.0501 и "
                                                          "0.05 мм/пиксель группы. Выполните общую калибровку.");
    QTest::newRow("other group") << 3 << QPointF(500, 500)
                                 << prefix + QStringLiteral("не входит в общую группу медных слоёв.");
    QTest::newRow("not copper") << 4 << QPointF(500, 500)
                                << prefix + QStringLiteral("не входит в общую группу медных слоёв.");
    QTest::newRow("no group") << 5 << QPointF(500, 500)
                              << prefix + QStringLiteral("не входит в общую группу медных слоёв.");
    QTest::newRow("singular transform") << 6 << QPointF(500, 500)
                                        << prefix +
                                               QStringLiteral(
                                                   "некорректное преобразование совмещения; проверьте синхронизацию.");
    QTest::newRow("uncalibrated") << 7 << QPointF(500, 500)
                                  << prefix +
                                         QStringLiteral("не задана корректная калибровка слоя или источника «TOP».");

    // INNER 1 is turned a quarter: TOP (500, 1000) lands at x = 1000, just outside [0, 1000).
    QTest::newRow("x = width is outside")
        << 0 << QPointF(500, 1000)
        << prefix + QStringLiteral("центр VIA (1000.000; 500.000 px) выходит за границы канвы с учётом фото: X [0.000; "
                                   "1000.000), Y [0.000; 1000.000) px. Проверьте место установки и совмещение.");
    // By the same quarter turn, TOP y = 5000 becomes x = 5000, far off the usual 1000 px canvas.
    // It passes because case 8 sets the width to 0, which leaves no bounds to test against.
    QTest::newRow("zero-sized target accepts any point") << 8 << QPointF(500, 5000) << QString();
}

void ViaMappingTest::refusals() {
    QFETCH(int, change);
    QFETCH(QPointF, point);
    QFETCH(QString, message);
    ThroughViaBoard board;
    // This has to be a reference: the change must reach the element inside board.layers, from
    // which the cache is made below.
    ProjectImage &target = board.layer(QStringLiteral("inner1"));
    switch (change) {
    case 1:
        // Scale is calibration millimetres divided by calibration pixels, and the layer is
        // calibrated over 100 px. This gives 0.0500000001 mm per pixel, a relative difference of
        // 2e-9 from the group's 0.05, while 0.0501 in the next case is off by 2e-3.
        target.setCalibrationMillimeters(100.0 * 0.0500000001);
        break;
    case 2:
        target.setCalibrationMillimeters(100.0 * 0.0501);
        break;
    case 3:
        target.setSynchronizationGroupId(QStringLiteral("other"));
        break;
    case 4:
        target.setGerberLayerType(QStringLiteral("SILKSCREEN"));
        break;
    case 5:
        target.setSynchronizationGroupId(QString());
        break;
    case 6:
        // The determinant is 1 * 0 - 0 * 2 = 0, so this transform has no inverse and no point can
        // be taken from the board into the layer.
        target.setSynchronizationTransform(QTransform(1, 0, 2, 0, 0, 0));
        break;
    case 7:
        target.setCalibrationPixels(0.0);
        break;
    case 8:
        target.setImageWidth(0);
        break;
    default:
        break;
    }
    // Made after the switch so that it is based on the changed layer, for example on the zero
    // width of case 8.
    LayerCanvasRectCache cache = ViaStack::makeCanvasRectCache(board.layers);
    // The old text proves that a refusal replaces what the caller's string held before.
    QString error = QStringLiteral("stale");
    const std::optional<QPointF> mapped =
        ViaStack::mapViaCentreToLayer(cache, board.layer(QStringLiteral("top")), point, target, &error);
    if (message.isEmpty()) {
        QVERIFY2(mapped, qPrintable(error));
    } else {
        QVERIFY(!mapped);
        QCOMPARE(error, message);
    }
}

void ViaMappingTest::canvasRectangleWithReplacementPhoto() {
    ThroughViaBoard board;
    // A replacement photo under INNER 1 that reaches 200 px past its right edge.
    ProjectImage photo;
    photo.setId(QStringLiteral("crop"));
    photo.setLayerKind(QStringLiteral("CROP"));
    photo.setImageData(QByteArrayLiteral("photo bytes"));
    photo.setImageWidth(1200);
    photo.setImageHeight(1000);
    photo.setSynchronizationGroupId(QStringLiteral("group"));
    // The photo shares the layer's transform, so its pixels coincide with the layer's and its 1200
    // px width extends the canvas to the right alone.
    photo.setSynchronizationTransform(board.layer(QStringLiteral("inner1")).synchronizationTransform());
    board.layers.append(photo);
    // The layer is looked up again after the append, because growing the list may move its
    // elements and leave an earlier reference dangling.
    board.layer(QStringLiteral("inner1")).setPhotoUnderlayLayerId(QStringLiteral("crop"));
    LayerCanvasRectCache cache = ViaStack::makeCanvasRectCache(board.layers);
    QString error;
    // The same TOP point is refused in refusals_data() for landing on x = 1000. With the photo the
    // right bound is 1200, so it is now accepted.
    const std::optional<QPointF> mapped = ViaStack::mapViaCentreToLayer(
        cache, board.layer(QStringLiteral("top")), QPointF(500, 1000), board.layer(QStringLiteral("inner1")), &error);
    QVERIFY2(mapped, qPrintable(error));
    QCOMPARE(*mapped, QPointF(1000, 500));
}

void ViaMappingTest::contactViewAndQueries() {
    ThroughViaBoard board;
    // A copy, so the changed calibration and the VIAs set below do not reach the board.
    ProjectImage layer = board.layer(QStringLiteral("top"));
    layer.setCalibrationMillimeters(100.0 * 0.02);
    ViaLinking::Link link;
    link.id = QStringLiteral("via_physical_1");
    link.finished_drill_diameter_mm = 0.3;
    link.board_center_mm = QPointF(1, 2);
    const CADVia via = ViaStack::makeContactView(link, layer, QPointF(10.5, -3.5), 0.6);
    QVERIFY(via.id.startsWith(QLatin1String("via_stack_view_")));
    // The prefix has 15 characters, which leaves 36 for the generated part.
    QCOMPARE(via.id.size(), qsizetype(15 + 36));
    // Copper 0.6 mm at 0.02 mm per pixel: 0.6 / (2 * 0.02) = 15 px.
    QCOMPARE(via.radius_px, 15.0);
    // Halves round away from zero on both sides: 10.5 gives 11 and -3.5 gives -4. The unrounded
    // point is kept in the precise centre.
    QCOMPARE(via.center, QPoint(11, -4));
    QCOMPARE(via.precise_image_center, std::optional(QPointF(10.5, -3.5)));
    QCOMPARE(via.board_center_mm, link.board_center_mm);
    QCOMPARE(via.copper_diameter_mm, std::optional(0.6));
    QCOMPARE(via.drill_diameter_mm, 0.3);
    QCOMPARE(via.status, QStringLiteral("Through VIA contact"));
    QCOMPARE(via.inter_layer_link_id, link.id);

    // Only a link with a through stack of the layer's group is a through VIA.
    CADVia member = via;
    member.id = QStringLiteral("v");
    layer.setVias({member});
    // All three links share one id, the one the VIA refers to. The id alone therefore cannot
    // decide, and the lookup has to weigh the stack and the group as well.
    ViaLinking::Link plain = link;
    plain.synchronization_group_id = QStringLiteral("group");
    ViaLinking::Link other = plain;
    other.synchronization_group_id = QStringLiteral("other");
    other.through_stack = ThroughViaStack();
    QVERIFY(!ViaStack::findThroughViaLink({plain, other}, layer, QStringLiteral("v")));
    ViaLinking::Link through = plain;
    through.through_stack = ThroughViaStack();
    QCOMPARE(
        ViaStack::findThroughViaLink({plain, other, through}, layer, QStringLiteral("v"))->synchronization_group_id,
        QStringLiteral("group"));
    QVERIFY(!ViaStack::findThroughViaLink({through}, layer, QStringLiteral("missing")));
}

void ViaMappingTest::passageMarks() {
    ThroughViaBoard board;
    const QPointF master(400, 300);
    CADVia top;
    top.id = QStringLiteral("t");
    top.inter_layer_link_id = QStringLiteral("via_physical_a");
    // This master VIA is the sole source of the hole's position; the link gets no board centre and
    // no members here.
    top.precise_image_center = master;
    board.layer(QStringLiteral("top")).setVias({top});
    ViaLinking::Link link;
    link.id = top.inter_layer_link_id;
    link.synchronization_group_id = QStringLiteral("group");
    link.master_layer_id = QStringLiteral("top");
    link.master_via_id = QStringLiteral("t");
    link.finished_drill_diameter_mm = 0.3;
    link.through_stack = ThroughViaStack();
    link.through_stack->passage_clearance_mm = 0.25;
    link.through_stack->layers = {{QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.6, false},
                                  {QStringLiteral("inner1"), ThroughViaStackLayer::Passage, 0.0, false},
                                  {QStringLiteral("inner2"), ThroughViaStackLayer::Contact, 0.6, false},
                                  {QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.6, false}};
    board.links = {link};
    // TOP and INNER 2 are contacts in the stack, so they get no mark. The test puts no VIA on
    // INNER 2, which shows that the stack's mode decides and not the presence of a VIA.
    QVERIFY(
        ViaStack::projectThroughViaContacts(board.layers, board.links, board.layer(QStringLiteral("top"))).isEmpty());
    QVERIFY(ViaStack::projectThroughViaContacts(board.layers, board.links, board.layer(QStringLiteral("inner2")))
                .isEmpty());
    const QList<ViaStack::PassageMark> marks =
        ViaStack::projectThroughViaContacts(board.layers, board.links, board.layer(QStringLiteral("inner1")));
    QCOMPARE(marks.size(), qsizetype(1));
    QCOMPARE(marks.first().linkId, link.id);
    QVERIFY(QLineF(marks.first().centre, board.onLayer(QStringLiteral("inner1"), master)).length() < 1e-9);
    QCOMPARE(marks.first().finishedDrillMillimeters, 0.3);
    QCOMPARE(marks.first().passageClearanceMillimeters, 0.25);
}

// Runs the tests without a GUI application. The generated moc file is included at the end because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ViaMappingTest)
#include "test_vias_mapping.moc"
