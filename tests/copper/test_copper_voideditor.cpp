/*
 * Drives the copper void editor dialog with synthetic mouse, key and button events and checks the
 * areas it returns, its texts and its scene. Each dialog test builds an Editor around a small
 * layer; its helpers turn layer pixels into viewport events and read results back through object
 * names and item z-values. Changing the set of voids starts a check whose verdict comes later from
 * the event loop, so tests that depend on it poll settled() first. The last test hands an accepted
 * result to a canvas and follows it through commit, undo and redo.
 */
#include "copperfixtures.h"
#include "interfacetextwalk.h"

#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "coppervoideditordialog.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace fixtures;
using CopperVoid::EditorDialog;

namespace {

// A copper layer of 0.1 mm per pixel with a trace, a pad, a VIA and one manual area.
ProjectImage editorLayer(const QString &name = QStringLiteral("Top copper")) {
    // At 0.1 mm per pixel, ten pixels make a millimetre: the 10 × 20 pixel pad below is therefore
    // given as 1.0 × 2.0 mm. The expected sizes throughout the tests rest on this ratio.
    ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    layer.setName(name);
    layer.setTraces({trace(QStringLiteral("t1"), {QPointF(100, 100), QPointF(300, 100)}, 0.3)});
    layer.setPads({pad(QStringLiteral("p1"), QRect(150, 150, 10, 20), 1.0, 2.0)});
    layer.setVias({via(QStringLiteral("v1"), QPointF(250, 250), 4.0)});
    // Many tests draw inside this area, x 400 to 700 and y 400 to 600. Strokes at x = 550 from y =
    // 380 to 620 start above it and end below it, so they cut right through.
    layer.setCopperAreas({makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(400, 400), QPoint(700, 600))});
    return layer;
}

// Builds a four-point void starting at (x0, y0), with exact corners in void_points and corners
// rounded to whole pixels in outline. An x of 450.25 thus stays 450.25 in the first and becomes
// 450 in the second. The shape name changes only the label, not the points.
CopperArea voidRect(const QString &id, double x0, double y0, double x1, double y1,
                    const QString &shape = QStringLiteral("RECTANGLE")) {
    CopperArea area = copperVoid(id, {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)}, shape);
    for (const QPointF &p : area.void_points)
        area.outline.append(p.toPoint());
    return area;
}

// Appends the voids after the areas the layer already has, so area_1 keeps its first place. The
// layer is taken by value, and the caller's copy stays as it was.
ProjectImage withVoids(ProjectImage layer, const QList<CopperArea> &voids) {
    layer.setCopperAreas(layer.copperAreas() + voids);
    return layer;
}

// The dialog under test, shown, with its view at a known scale centred on a known point, and its first verdict in.
struct Editor {
    std::unique_ptr<EditorDialog> dialog;
    // Borrowed from the dialog, which must outlive its use.
    QGraphicsView *view = nullptr;
    int verdicts = 0;
    // Verdict texts in order of arrival; an empty string means that the set was accepted.
    QStringList seen;

    // The callback captures this, so an Editor has to stay where it was constructed: moving it
    // would leave the dialog reporting into the old object.
    Editor(const ProjectImage &layer, CopperVoid::Shape tool, bool russian = false,
           const QList<ComponentLibrary::ComponentInstance> &instances = {}) {
        dialog = std::make_unique<EditorDialog>(layer, instances, tool, russian);
        dialog->setCheckFinishedCallback([this](const QString &verdict) {
            ++verdicts;
            seen.append(verdict);
        });
        dialog->show();
        view = dialog->findChild<QGraphicsView *>(QStringLiteral("voidView"));
        // Runs the pending show and layout events before the scale is fixed, so that the view is
        // centred with its viewport already laid out.
        QTest::qWait(1);
        setScale(1.0, QPointF(500, 500));
    }

    // The constructor does not wait for a verdict. A test that needs one polls this with
    // QTRY_VERIFY, which keeps the event loop running meanwhile.
    bool settled() const { return dialog->isVerdictCurrent(); }

    void setScale(double scale, const QPointF &centre) {
        // QGraphicsView::scale multiplies the current transform, so it is reset first; a second
        // call with 2.0 then gives scale 2, not a product with the earlier scale.
        view->resetTransform();
        view->scale(scale, scale);
        view->centerOn(centre);
    }

    template <typename T> T *child(const char *name) const { return dialog->findChild<T *>(QString::fromLatin1(name)); }
    QAction *action(const char *name) const { return child<QAction>(name); }
    // Found by position, as the first action of the toolbar, and not by object name. Putting
    // another action before it would break every test that looks at Select.
    QAction *selectAction() const { return dialog->findChild<QToolBar *>()->actions().first(); }
    QListWidget *list() const { return child<QListWidget>("voidList"); }
    QString message() const { return child<QLabel>("voidMessage")->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }

    // mapFromScene rounds to whole viewport pixels. At scale 1 the whole scene coordinates used by
    // the tests survive the trip unchanged, which the exact comparisons of vertices need.
    QPoint at(const QPointF &scenePoint) const { return view->mapFromScene(scenePoint); }
    void mouse(QEvent::Type type, const QPointF &scenePoint, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint pos = at(scenePoint);
        // Follows Qt's convention: the button being released is no longer among the held ones,
        // while a press includes it. A move counts the button as held, even when a test sends a
        // move on its own.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), view->viewport()->mapToGlobal(QPointF(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // sendEvent delivers at once, so the handlers have run when it returns and a test may
        // check their direct effects on the next line. The viewport is the target because
        // QGraphicsView receives its mouse events through it.
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(const QPointF &scenePoint, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, scenePoint, button);
        mouse(QEvent::MouseButtonRelease, scenePoint, button);
    }
    // Moves through the midpoint before the end point, so the dialog sees a movement in two steps.
    // From (520, 540) to (490, 500) the first move lands on (505, 520).
    void drag(const QPointF &from, const QPointF &to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2.0);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    void key(Qt::Key key) { QTest::keyClick(view, key); }

    // Recognises the void outlines by z-value 5 and casts them without a check, so whatever the
    // dialog puts at that height must be a path item. Ascending order lists the lowest item first,
    // and among siblings of equal z the one inserted first.
    QList<QGraphicsPathItem *> voidItems() const {
        QList<QGraphicsPathItem *> items;
        for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder)) {
            if (item->zValue() == 5.0)
                items.append(static_cast<QGraphicsPathItem *>(item));
        }
        return items;
    }
    // Other heights the tests rely on: -1 for the copper of areas, 0 for fixed copper, 7 for the
    // crosshair of a selected circle and 10 for the preview of a draft.
    QList<QGraphicsItem *> itemsAtZ(double z) const {
        QList<QGraphicsItem *> items;
        for (QGraphicsItem *item : view->scene()->items())
            if (item->zValue() == z)
                items.append(item);
        return items;
    }
    // Holds the voids alone, without the layer's ordinary areas: for a plain editorLayer() it is
    // empty although area_1 exists.
    QList<CopperArea> voids() const { return dialog->resultAreas(); }
};

// Compares by distance, so that rounding in pixel and millimetre conversions does not fail a test.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-9) {
    return QLineF(a, b).length() <= tolerance;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot ending in _data to
// supply the rows of its namesake. Dialogs and layers are local to each run, so no test depends on
// what another left behind.
class TestCopperVoidEditor : public QObject {
    Q_OBJECT

private slots:
    void textsAndNames_data();
    void textsAndNames();
    void circleClickPlacesTheDiameterAndReturnsToSelect();
    void rectangleDragFromCornerToCorner();
    void polygonKeysAndClicks();
    void drawingClicksNeverSelectOrMove();
    void escapeInSelectModeCancels();
    void resize_data();
    void resize();
    void pastesAreOffsetFromTheClipboard();
    void dragMovesByTheExactOffsetAndUndoes();
    void fortyOfFortyOneChangesUndo();
    void refusedSetStaysOpen_data();
    void refusedSetStaysOpen();
    void unfinishedShapeKeepsTheDialogOpen();
    void quickChangesGetOnlyTheLastVerdict();
    void okWaitsForTheVerdictOfTheCurrentSet_data();
    void okWaitsForTheVerdictOfTheCurrentSet();
    void fixedCopperIsDrawnOnce();
    void acceptedSetCommitsAsOneCanvasUndoStep();
};

void TestCopperVoidEditor::textsAndNames_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("english") << kLanguageEnglish;
    QTest::newRow("russian") << kLanguageRussian;
}

void TestCopperVoidEditor::textsAndNames() {
    QFETCH(int, language);
    const bool russian = language == kLanguageRussian;
    // Set before the dialog is built and declared before it, so the translator is in place during
    // construction and outlives the dialog.
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(language);
    // The markup in the name must reach the window title letter for letter, which the comparison
    // below checks.
    Editor e(withVoids(editorLayer(QStringLiteral("Top <b>copper</b>")),
                       {voidRect(QStringLiteral("void_1"), 450, 450, 470, 480)}),
             CopperVoid::Polygon, russian);
    QTRY_VERIFY(e.settled());
    QCOMPARE(e.dialog->objectName(), QStringLiteral("copperVoidEditor"));
    QCOMPARE(e.dialog->windowTitle(),
             (russian ? QStringLiteral("Пустая площадь — без меди / ") : QStringLiteral("Copper void — no copper / ")) +
                 QStringLiteral("Top <b>copper</b>"));
    for (const char *name : {"voidCircle", "voidRectangle", "voidPolygon", "voidStroke"})
        QVERIFY2(e.action(name) && e.action(name)->isCheckable() && !e.action(name)->icon().isNull(), name);
    QCOMPARE(e.selectAction()->text(), russian ? QStringLiteral("Выбрать / двигать") : QStringLiteral("Select / move"));
    QCOMPARE(e.action("voidStroke")->text(),
             russian ? QStringLiteral("Разделительная дорожка") : QStringLiteral("Copper separation"));
    QVERIFY(e.action("voidPolygon")->isChecked());
    // The three size boxes share limits, step and a starting value of 2.0 mm; the loop passes the
    // name so that a missing box is identified in the failure.
    for (const char *name : {"voidDiameter", "voidWidth", "voidHeight"}) {
        const auto *box = e.child<QDoubleSpinBox>(name);
        QVERIFY2(box, name);
        QCOMPARE(box->minimum(), 0.01);
        QCOMPARE(box->maximum(), 2000.0);
        QCOMPARE(box->decimals(), 3);
        QCOMPARE(box->singleStep(), 0.1);
        QCOMPARE(box->value(), 2.0);
    }
    for (const char *name :
         {"voidResize", "voidClose", "voidDelete", "voidCopy", "voidPaste", "voidUndo", "voidFit", "voidApply"})
        QVERIFY2(e.button(name), name);
    QCOMPARE(e.button("voidApply")->text(), russian ? QStringLiteral("Принять") : QStringLiteral("Apply"));
    QCOMPARE(e.button("voidUndo")->text(), russian ? QStringLiteral("Отменить шаг") : QStringLiteral("Undo step"));
    QCOMPARE(e.button("voidClose")->text(),
             russian ? QStringLiteral("Замкнуть многоугольник") : QStringLiteral("Close polygon"));
    // The same button finishes polygons and strokes, so its caption has to change with the tool,
    // as does the hint in the message label.
    e.action("voidStroke")->trigger();
    QCOMPARE(e.button("voidClose")->text(),
             russian ? QStringLiteral("Завершить разрыв") : QStringLiteral("Finish separation"));
    QVERIFY(e.message().startsWith(russian ? QStringLiteral("Лопатка вырезает") : QStringLiteral("The shovel cuts")));
    QCOMPARE(e.list()->count(), 1);
    // The void is 20 × 30 pixels, which at 0.1 mm per pixel reads 2.000 × 3.000 mm.
    QCOMPARE(e.list()->item(0)->text(), russian ? QStringLiteral("Прямоугольник 1 — 2.000 × 3.000 мм")
                                                : QStringLiteral("Rectangle 1 — 2.000 × 3.000 mm"));
    // One language at a time, names aside (the walk reads the name as markup, as a title bar does not).
    const QStringList foreign = InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(e.dialog.get()), language,
                                                                {QStringLiteral("Top copper")});
    // Logged before the check below, because a failed QVERIFY would only say that the list was not
    // empty.
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QVERIFY(foreign.isEmpty());
}

void TestCopperVoidEditor::circleClickPlacesTheDiameterAndReturnsToSelect() {
    Editor e(editorLayer(), CopperVoid::Circle);
    QVERIFY(e.action("voidCircle")->isChecked());
    // 3.0 mm across is 30 pixels, hence the radius of 15 pixels checked for each outline point
    // below.
    e.child<QDoubleSpinBox>("voidDiameter")->setValue(3.0);
    e.click(QPointF(500, 500));
    QCOMPARE(e.voids().size(), qsizetype(1));
    const CopperArea circle = e.voids().first();
    QCOMPARE(circle.shape, QStringLiteral("CIRCLE"));
    // A circle is stored as a polygon of 192 points on the circumference; its shape name is what
    // still marks it as a circle.
    QCOMPARE(circle.void_points.size(), qsizetype(192));
    for (const QPointF &p : circle.void_points)
        QVERIFY(std::abs(QLineF(p, QPointF(500, 500)).length() - 15.0) < 1e-9);
    QVERIFY(e.selectAction()->isChecked());
    QCOMPARE(e.list()->currentRow(), 0);
    QCOMPARE(e.child<QLabel>("voidSize")->text(), QStringLiteral("Ø 3.000 mm"));
    // A crosshair marks the selected circle.
    QCOMPARE(e.itemsAtZ(7).size(), qsizetype(1));
}

void TestCopperVoidEditor::rectangleDragFromCornerToCorner() {
    Editor e(editorLayer(), CopperVoid::Rectangle);
    // Dragged from the lower right to the upper left on purpose: the stored points must still
    // begin at the smallest x and y, with the opposite corner at index 2.
    e.drag(QPointF(520, 540), QPointF(490, 500));
    QCOMPARE(e.voids().size(), qsizetype(1));
    const CopperArea box = e.voids().first();
    QCOMPARE(box.shape, QStringLiteral("RECTANGLE"));
    QVERIFY(near(box.void_points.at(0), QPointF(490, 500), 1e-9));
    QVERIFY(near(box.void_points.at(2), QPointF(520, 540), 1e-9));
    QVERIFY(e.selectAction()->isChecked());
}

void TestCopperVoidEditor::polygonKeysAndClicks() {
    Editor e(editorLayer(), CopperVoid::Polygon);
    e.click(QPointF(450, 450));
    e.click(QPointF(480, 450));
    // Two vertices are too few for a polygon. The refusal must keep both the tool and the draft,
    // because the clicks that follow continue from these two points.
    e.key(Qt::Key_Return);
    QCOMPARE(e.message(), QStringLiteral("Choose at least two separation points or three polygon vertices."));
    QVERIFY(e.action("voidPolygon")->isChecked());
    QVERIFY(e.voids().isEmpty());
    // A second click on the last vertex adds none; Backspace removes the last vertex.
    e.click(QPointF(480, 450));
    e.click(QPointF(480, 480));
    e.key(Qt::Key_Backspace);
    // Still two vertices: the repeated click added nothing and Backspace took away (480, 480). Had
    // the repeated click counted, three would be left and Return would have closed the polygon.
    e.key(Qt::Key_Return);
    QVERIFY(e.voids().isEmpty());
    e.click(QPointF(470, 490));
    // A real double click comes as press and release, then the double-click event; click() above
    // supplied the first part. The double click closes the polygon without adding (470, 490) a
    // second time.
    e.mouse(QEvent::MouseButtonDblClick, QPointF(470, 490));
    QCOMPARE(e.voids().size(), qsizetype(1));
    QCOMPARE(e.voids().first().void_points, (QList<QPointF>{QPointF(450, 450), QPointF(480, 450), QPointF(470, 490)}));
    QVERIFY(e.selectAction()->isChecked());

    // Escape and a right click discard the draft and return to Select; a right click in Select does nothing.
    e.action("voidPolygon")->trigger();
    e.click(QPointF(600, 450));
    e.key(Qt::Key_Escape);
    QVERIFY(e.selectAction()->isChecked());
    QVERIFY(e.dialog->isVisible());
    e.action("voidPolygon")->trigger();
    e.click(QPointF(600, 450));
    e.click(QPointF(620, 450), Qt::RightButton);
    QVERIFY(e.selectAction()->isChecked());
    e.click(QPointF(620, 450), Qt::RightButton);
    QVERIFY(e.selectAction()->isChecked());
    QVERIFY(e.dialog->isVisible());
    QCOMPARE(e.voids().size(), qsizetype(1));
}

void TestCopperVoidEditor::drawingClicksNeverSelectOrMove() {
    Editor e(withVoids(editorLayer(), {voidRect(QStringLiteral("void_1"), 450, 450, 480, 480)}), CopperVoid::Polygon);
    const CopperArea before = e.voids().first();
    // Starts inside the existing void, where the same drag in Select mode would pick it up and
    // move it. With a drawing tool active, the list selection, the item position and the stored
    // area must all stay as they were.
    e.drag(QPointF(460, 460), QPointF(470, 475));
    QCOMPARE(e.list()->currentRow(), -1);
    QVERIFY(!e.voidItems().first()->isSelected());
    QCOMPARE(e.voidItems().first()->pos(), QPointF(0, 0));
    QCOMPARE(e.voids().first(), before);
    // The press began a polygon instead: OK is refused until it is finished or discarded.
    e.button("voidApply")->click();
    QCOMPARE(e.message(), QStringLiteral("Finish the shape or cancel it with Esc."));
    QVERIFY(e.dialog->isVisible());
    // Choosing the void in the list discards the draft and selects it.
    e.list()->setCurrentRow(0);
    QVERIFY(e.selectAction()->isChecked());
    QVERIFY(e.voidItems().first()->isSelected());
    // With the verdict already in, the Apply click below can act on it directly. The earlier click
    // was refused because of the draft, not because of a verdict.
    QTRY_VERIFY(e.settled());
    e.button("voidApply")->click();
    QTRY_COMPARE(e.dialog->result(), int(QDialog::Accepted));
}

void TestCopperVoidEditor::escapeInSelectModeCancels() {
    Editor e(editorLayer(), CopperVoid::Polygon);
    // Escape works in two stages: the first press leaves the drawing tool and keeps the dialog
    // open, the second, now in Select, rejects it.
    e.key(Qt::Key_Escape);
    QVERIFY(e.selectAction()->isChecked());
    QVERIFY(e.dialog->isVisible());
    e.key(Qt::Key_Escape);
    QVERIFY(!e.dialog->isVisible());
    QCOMPARE(e.dialog->result(), int(QDialog::Rejected));
}

// Pixel 450 lies at 45.0 mm. The box shapes start as 3 × 3 mm and become 3.0 × 1.5 mm from the
// same corner. The circle is centred at (47.0, 47.5) mm, so a new diameter of 4.0 puts its left
// edge at 45.0 and its top at 45.5.
void TestCopperVoidEditor::resize_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QRectF>("expected"); // millimetres
    QTest::newRow("rectangle keeps its top-left corner") << "RECTANGLE" << QRectF(45.0, 45.0, 3.0, 1.5);
    QTest::newRow("polygon scales about its top-left corner") << "POLYGON" << QRectF(45.0, 45.0, 3.0, 1.5);
    QTest::newRow("stroke stays a stroke") << "STROKE" << QRectF(45.0, 45.0, 3.0, 1.5);
    QTest::newRow("circle keeps its centre") << "CIRCLE" << QRectF(45.0, 45.5, 4.0, 4.0);
}

void TestCopperVoidEditor::resize() {
    QFETCH(QString, shape);
    QFETCH(QRectF, expected);
    const ProjectImage layer = editorLayer();
    CopperArea original = voidRect(QStringLiteral("void_1"), 450, 450, 480, 480, shape);
    if (shape == QLatin1String("CIRCLE")) {
        original = CopperVoid::makeShapeVoid(layer, CopperVoid::Circle, QPointF(47.0, 47.5), 3.0, 0.0);
        // Given the same id as the other rows, so the check that resizing keeps the id applies to
        // all four shapes.
        original.id = QStringLiteral("void_1");
    }
    Editor e(withVoids(layer, {original}), CopperVoid::Polygon);
    e.list()->setCurrentRow(0);
    // All three boxes are filled for every shape. The expected bounds then show which ones count:
    // the diameter for a circle, width and height for the rest.
    e.child<QDoubleSpinBox>("voidWidth")->setValue(3.0);
    e.child<QDoubleSpinBox>("voidHeight")->setValue(1.5);
    e.child<QDoubleSpinBox>("voidDiameter")->setValue(4.0);
    e.button("voidResize")->click();
    const CopperArea resized = e.voids().first();
    QCOMPARE(resized.id, QStringLiteral("void_1"));
    QCOMPARE(resized.shape, shape);
    const QRectF bounds = CopperVoid::voidBoundsMillimeters(layer, resized);
    QVERIFY2(std::abs(bounds.left() - expected.left()) < 1e-9 && std::abs(bounds.top() - expected.top()) < 1e-9 &&
                 std::abs(bounds.width() - expected.width()) < 1e-9 &&
                 std::abs(bounds.height() - expected.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(bounds.left())
                            .arg(bounds.top())
                            .arg(bounds.width())
                            .arg(bounds.height())));
    QCOMPARE(e.list()->currentRow(), 0);
    e.button("voidUndo")->click();
    // Compares the whole area, so a single undo must bring back the exact earlier points and not a
    // shape scaled back with rounding.
    QCOMPARE(e.voids().first(), original);
}

void TestCopperVoidEditor::pastesAreOffsetFromTheClipboard() {
    // The quarter pixel in x checks that pasting keeps fractions: the first corner must come out
    // at (460.25, 460).
    const CopperArea original = voidRect(QStringLiteral("void_1"), 450.25, 450, 480.25, 480, QStringLiteral("POLYGON"));
    Editor e(withVoids(editorLayer(), {original}), CopperVoid::Polygon);
    e.list()->setCurrentRow(0);
    e.button("voidCopy")->click();
    e.button("voidPaste")->click();
    e.button("voidPaste")->click();
    const QList<CopperArea> voids = e.voids();
    QCOMPARE(voids.size(), qsizetype(3));
    // Starts with the original's id, so a final size of three proves that both copies got ids of
    // their own.
    QSet<QString> ids{original.id};
    for (int i = 1; i <= 2; ++i) {
        const CopperArea &copy = voids.at(i);
        QVERIFY(copy.id.startsWith(QStringLiteral("copper_void_")));
        ids.insert(copy.id);
        // Compared through outlinePolygon because a shifted void can divide its position between
        // void_points and placement_offset_px. Both copies must lie 10 pixels from the original in
        // x and y; offsets that added up would put the second at 20.
        const QPolygonF moved = CopperArea::outlinePolygon(copy);
        for (qsizetype k = 0; k < moved.size(); ++k)
            QVERIFY(near(moved.at(k), original.void_points.at(k) + QPointF(10, 10), 1e-9));
    }
    QCOMPARE(ids.size(), qsizetype(3));
    QCOMPARE(e.list()->currentRow(), 2);
}

void TestCopperVoidEditor::dragMovesByTheExactOffsetAndUndoes() {
    const CopperArea original = voidRect(QStringLiteral("void_1"), 450, 450, 480, 480);
    Editor e(withVoids(editorLayer(), {original}), CopperVoid::Polygon);
    e.selectAction()->trigger();
    // Scale 2 makes half layer pixels reachable, since one viewport pixel is then 0.5 of a layer
    // pixel.
    e.setScale(2.0, QPointF(465, 465));
    // Seven widget pixels right and four up at scale 2: 3.5 and -2 layer pixels.
    const QPoint start = e.at(QPointF(465, 465));
    // The end point is derived from a whole viewport pixel, so mapping it back inside drag() loses
    // nothing to rounding.
    e.drag(QPointF(465, 465), e.view->mapToScene(start + QPoint(7, -4)));
    QTRY_COMPARE(e.voidItems().size(), qsizetype(1));
    // The offset must end up in the area and not stay on the graphics item: a leftover item
    // position would draw the void shifted twice.
    QTRY_COMPARE(e.voidItems().first()->pos(), QPointF(0, 0));
    const CopperArea moved = e.voids().first();
    QCOMPARE(moved.id, original.id);
    const QPolygonF polygon = CopperArea::outlinePolygon(moved);
    for (qsizetype k = 0; k < polygon.size(); ++k)
        QVERIFY(near(polygon.at(k), original.void_points.at(k) + QPointF(3.5, -2.0), 1e-9));
    // Whole pixels in the points, the rest in the offset.
    QCOMPARE(moved.void_points.first(), QPointF(454, 448));
    QCOMPARE(moved.placement_offset_px, QPointF(-0.5, 0.0));
    QCOMPARE(e.list()->currentRow(), 0);
    e.button("voidUndo")->click();
    QCOMPARE(e.voids().first(), original);
}

void TestCopperVoidEditor::fortyOfFortyOneChangesUndo() {
    const CopperArea original = voidRect(QStringLiteral("void_1"), 450, 450, 460, 460, QStringLiteral("POLYGON"));
    Editor e(withVoids(editorLayer(), {original}), CopperVoid::Polygon);
    e.list()->setCurrentRow(0);
    e.button("voidCopy")->click();
    // The original and 41 pastes make 42 voids. Undo holds 40 steps, so the 45 clicks below take
    // back 40 pastes, the last five do nothing, and 42 - 40 = 2 voids remain.
    for (int i = 0; i < 41; ++i)
        e.button("voidPaste")->click();
    QCOMPARE(e.voids().size(), qsizetype(42));
    for (int i = 0; i < 45; ++i)
        e.button("voidUndo")->click();
    // The first paste can no longer be taken back.
    QCOMPARE(e.voids().size(), qsizetype(2));
    QCOMPARE(e.voids().first(), original);
}

void TestCopperVoidEditor::refusedSetStaysOpen_data() {
    QTest::addColumn<bool>("russian");
    QTest::newRow("english") << false;
    QTest::newRow("russian") << true;
}

// A void on an uncalibrated layer is refused by the void refill; its id is shown as it is.
void TestCopperVoidEditor::refusedSetStaysOpen() {
    QFETCH(bool, russian);
    ProjectImage layer = withVoids(editorLayer(), {voidRect(QStringLiteral("<b>v1</b>"), 450, 450, 480, 480)});
    // Zero pixels for zero millimetres leaves the layer without a scale, which is what makes the
    // check refuse the void.
    layer.setCalibrationPixels(0.0);
    layer.setCalibrationMillimeters(0.0);
    Editor e(layer, CopperVoid::Polygon, russian);
    QTRY_VERIFY(e.settled());
    QCOMPARE(e.message(), russian
                              ? QStringLiteral("Не принято: Недопустимая геометрия пустой площади или слой: L1 / "
                                               "<b>v1</b>")
                              : QStringLiteral("Cannot apply: Copper void: invalid geometry/layer: L1 / <b>v1</b>"));
    // Plain text makes the label show the tags in the id as characters instead of applying them as
    // formatting.
    QCOMPARE(e.child<QLabel>("voidMessage")->textFormat(), Qt::PlainText);
    QCOMPARE(e.voidItems().first()->pen().color(), QColor(QStringLiteral("#ff6060")));
    // The refusal is already known here, so Apply must leave the dialog open and the reason on
    // display.
    e.button("voidApply")->click();
    QVERIFY(e.dialog->isVisible());
    QVERIFY(e.message().startsWith(russian ? QStringLiteral("Не принято: ") : QStringLiteral("Cannot apply: ")));
    // A trace on the uncalibrated layer is drawn at 10 pixels per millimetre, not across the whole scene.
    QVERIFY(e.view->scene()->sceneRect().width() < 3000.0);
    // Without the void the set is accepted.
    e.list()->setCurrentRow(0);
    // An uncalibrated layer is refused only because of its void: once that is deleted, the empty
    // set gets a new verdict and can be applied.
    e.button("voidDelete")->click();
    QTRY_VERIFY(e.settled());
    QVERIFY(!e.message().startsWith(russian ? QStringLiteral("Не принято: ") : QStringLiteral("Cannot apply: ")));
    e.button("voidApply")->click();
    QTRY_COMPARE(e.dialog->result(), int(QDialog::Accepted));
    QVERIFY(e.voids().isEmpty());
}

void TestCopperVoidEditor::unfinishedShapeKeepsTheDialogOpen() {
    Editor e(editorLayer(), CopperVoid::SeparationStroke, true);
    e.click(QPointF(450, 350));
    e.button("voidApply")->click();
    QCOMPARE(e.message(), QStringLiteral("Завершите фигуру или отмените её клавишей Esc."));
    QVERIFY(e.dialog->isVisible());
    // The preview follows the pointer with the segment length; moves never start a check.
    QTRY_VERIFY(e.settled());
    // Taken after the first verdict has arrived; otherwise that one would raise the count and look
    // like a check started by the move.
    const int verdicts = e.verdicts;
    e.mouse(QEvent::MouseMove, QPointF(450, 380));
    // From (450, 350) to (450, 380) is 30 pixels, or 3.000 mm.
    QCOMPARE(e.child<QLabel>("voidSize")->text(), QStringLiteral("Сегмент: 3.000 мм"));
    QVERIFY(!e.itemsAtZ(10).isEmpty());
    QVERIFY(!static_cast<QGraphicsPathItem *>(e.itemsAtZ(10).first())->path().isEmpty());
    // A check reports later from the event loop, so comparing the count right after the move would
    // prove nothing.
    QTest::qWait(3 * 120);
    QCOMPARE(e.verdicts, verdicts);
    QVERIFY(e.settled());
}

void TestCopperVoidEditor::quickChangesGetOnlyTheLastVerdict() {
    ProjectImage layer = editorLayer();
    // An area with contact rules cannot be separated.
    QList<CopperArea> areas = layer.copperAreas();
    areas.first().has_copper_contact_rules = true;
    layer.setCopperAreas(areas);
    Editor e(layer, CopperVoid::SeparationStroke);
    QTRY_VERIFY(e.settled());
    // The untouched layer is accepted, which gives one empty verdict as the baseline for the
    // counts below.
    QCOMPARE(e.seen, QStringList{QString()});
    // A stroke across the area (refused), then at once its Undo (accepted again).
    e.click(QPointF(550, 380));
    e.click(QPointF(550, 620));
    e.key(Qt::Key_Return);
    QCOMPARE(e.voids().size(), qsizetype(1));
    QVERIFY(!e.settled());
    // Clicked before the event loop runs again, while the check of the stroke is still due. Its
    // verdict must be dropped: one more empty entry is expected, where a late refusal would add a
    // text of its own.
    e.button("voidUndo")->click();
    QTRY_VERIFY(e.settled());
    QCOMPARE(e.seen, (QStringList{QString(), QString()}));
    // The stroke again, left alone: its verdict arrives and colours the outline.
    e.action("voidStroke")->trigger();
    e.click(QPointF(550, 380));
    e.click(QPointF(550, 620));
    e.key(Qt::Key_Return);
    QTRY_VERIFY(e.settled());
    // Three verdicts for four states of the set: the start, the state after Undo and the second
    // stroke. The first stroke is the one without an entry.
    QCOMPARE(e.seen.size(), qsizetype(3));
    QCOMPARE(e.seen.last(),
             QStringLiteral("Copper separation needs a manual area without plane contact rules: area_1"));
    QCOMPARE(e.voidItems().first()->pen().color(), QColor(QStringLiteral("#ff6060")));
}

// The contact rules on area_1 decide the outcome, because a stroke may not separate an area that
// has them.
void TestCopperVoidEditor::okWaitsForTheVerdictOfTheCurrentSet_data() {
    QTest::addColumn<bool>("contactRules");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted set closes") << false << true;
    QTest::newRow("refused set stays open") << true << false;
}

void TestCopperVoidEditor::okWaitsForTheVerdictOfTheCurrentSet() {
    QFETCH(bool, contactRules);
    QFETCH(bool, accepted);
    ProjectImage layer = editorLayer();
    QList<CopperArea> areas = layer.copperAreas();
    areas.first().has_copper_contact_rules = contactRules;
    layer.setCopperAreas(areas);
    Editor e(layer, CopperVoid::SeparationStroke);
    QTRY_VERIFY(e.settled());
    e.click(QPointF(550, 380));
    e.click(QPointF(550, 620));
    e.key(Qt::Key_Return);
    // Pressed while the new stroke is still unchecked. The dialog has to remember the request, say
    // that it is checking, and act by itself when the verdict arrives; the test does not click
    // again.
    e.button("voidApply")->click();
    QVERIFY(e.dialog->isVisible());
    QCOMPARE(e.message(), QStringLiteral("Checking the voids…"));
    QTRY_VERIFY(e.settled());
    QCOMPARE(!e.dialog->isVisible(), accepted);
    // An open dialog that has not been finished reports 0, the same as Rejected, so this
    // comparison holds for the refused row as well.
    QCOMPARE(e.dialog->result() == QDialog::Accepted, accepted);
    if (!accepted)
        QVERIFY(e.message().startsWith(QStringLiteral("Cannot apply: Copper separation needs")));
}

void TestCopperVoidEditor::fixedCopperIsDrawnOnce() {
    ComponentLibrary::ComponentInstance instance;
    instance.id = QStringLiteral("c1");
    instance.layer_id = QStringLiteral("L1");
    instance.position_mm = QPointF(30.0, 30.0);
    ComponentLibrary::FootprintPad footprintPad;
    footprintPad.id = QStringLiteral("1");
    footprintPad.size_mm = QSizeF(1.0, 1.0);
    instance.definition_snapshot.footprint.pads = {footprintPad};
    // The same component on another layer. If the layer filter failed, its pad would make five
    // fixed items instead of four.
    ComponentLibrary::ComponentInstance elsewhere = instance;
    elsewhere.layer_id = QStringLiteral("L2");
    Editor e(editorLayer(), CopperVoid::Rectangle, false, {instance, elsewhere});
    QTRY_VERIFY(e.settled());
    // Kept to compare the item pointers after several edits: equal lists mean that the fixed
    // copper was left in the scene and not built anew with each change.
    const QList<QGraphicsItem *> fixed = e.itemsAtZ(0.0);
    // The trace, the pad, the VIA and the footprint pad of the component on this layer.
    QCOMPARE(fixed.size(), qsizetype(4));
    e.drag(QPointF(420, 420), QPointF(450, 450));
    // Copy needs no click in the list, since a newly drawn shape is selected. Pasting and undoing
    // leave one void but put the scene through three changes.
    e.button("voidCopy")->click();
    e.button("voidPaste")->click();
    e.button("voidUndo")->click();
    QCOMPARE(e.voids().size(), qsizetype(1));
    QTRY_VERIFY(e.settled());
    QCOMPARE(e.itemsAtZ(0.0), fixed);
    // The area's copper now shows the void cut out of it.
    const QList<QGraphicsItem *> copper = e.itemsAtZ(-1.0);
    QCOMPARE(copper.size(), qsizetype(1));
    // (435, 435) is the middle of the new void and must be missing from the copper; (600, 500)
    // lies in the same area away from it and must remain.
    QVERIFY(!static_cast<QGraphicsPathItem *>(copper.first())->path().contains(QPointF(435, 435)));
    QVERIFY(static_cast<QGraphicsPathItem *>(copper.first())->path().contains(QPointF(600, 500)));
}

void TestCopperVoidEditor::acceptedSetCommitsAsOneCanvasUndoStep() {
    CADProject project;
    // The layer goes in before the canvas is given pointers into the project, since adding one
    // later could move the elements they refer to. void_old lies to the right of the stroke at x =
    // 550 and is not touched by it.
    project.layers().append(withVoids(editorLayer(), {voidRect(QStringLiteral("void_old"), 650, 410, 660, 420)}));
    CADCanvas canvas;
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.layerEditor().setComponentInstances(&project.componentInstances());
    canvas.setActiveLayer(&project.layers()[0]);
    int modified = 0;
    // Counts notifications, to show that replacing the whole set reaches the owner as one
    // modification.
    canvas.setLayerModifiedCallback([&](ProjectImage *, const EditRecord &) { ++modified; });
    const QList<CopperArea> before = project.layers().first().copperAreas();

    Editor e(project.layers().first(), CopperVoid::SeparationStroke, false, project.componentInstances());
    e.click(QPointF(550, 380));
    e.click(QPointF(550, 620));
    e.key(Qt::Key_Return);
    e.button("voidApply")->click();
    QTRY_COMPARE(e.dialog->result(), int(QDialog::Accepted));
    // The dialog changed nothing of the project.
    QCOMPARE(project.layers().first().copperAreas(), before);

    // Filled beforehand so that the empty check proves that a successful commit clears the text.
    QString error = QStringLiteral("stale");
    QVERIFY(canvas.commitCopperVoid(e.dialog->resultAreas(), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(modified, 1);
    const QList<CopperArea> after = project.layers().first().copperAreas();
    QStringList ids;
    for (const CopperArea &area : after)
        ids.append(area.id);
    // Two entries become four: the stroke splits area_1 in two, of which one part keeps the id and
    // the other gets an island id right after it, then come void_old and the new stroke.
    QCOMPARE(ids.size(), qsizetype(4));
    QCOMPARE(ids.at(0), QStringLiteral("area_1"));
    QVERIFY(ids.at(1).startsWith(QStringLiteral("area_1_island_")));
    QCOMPARE(ids.at(2), QStringLiteral("void_old"));
    QCOMPARE(after.at(3).shape, QStringLiteral("STROKE"));

    // One undo has to revert the split and the new stroke together, as both belong to a single
    // commit.
    QVERIFY(canvas.layerEditor().undo());
    QCOMPARE(project.layers().first().copperAreas(), before);
    QVERIFY(canvas.layerEditor().redo());
    QCOMPARE(project.layers().first().copperAreas().size(), qsizetype(4));
    // Redo must restore the island under its earlier id; a newly generated one would break
    // anything that refers to it.
    QCOMPARE(project.layers().first().copperAreas().at(1).id, ids.at(1));
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestCopperVoidEditor)
#include "test_copper_voideditor.moc"
