#include "outlinefixtures.h"

#include "boardoutlineeditordialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace Gerber;
using namespace outlinefixtures;

namespace {

// A 100 x 60 mm board at 0.1 mm per pixel from (100, 100) to (1100, 700), with a 10 x 10 mm cutout at
// (500, 300).
ProjectImage board() {
    return layerWithOutline(QRectF(100, 100, 1000, 600), {QRectF(500, 300, 100, 100)});
}

QRectF boundsOf(const CADTrace &trace) {
    return QPolygonF(trace.precise_points).boundingRect();
}

// Drives one open editor through its object names, the way a user would.
class Editor {
public:
    explicit Editor(const ProjectImage &layer) : dialog(layer) {
        dialog.resize(1200, 800);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents(); // the first fit of the view
        // Half size, centred on the board: every even scene coordinate is a whole device pixel, so the points the
        // tests click are the points the editor gets.
        view()->setTransform(QTransform::fromScale(0.5, 0.5));
        view()->centerOn(600, 400);
        settle();
    }

    template <typename T> T *find(const char *name) const {
        T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no widget %s", name);
        return widget;
    }
    void click(const char *name) { find<QAbstractButton>(name)->click(); }
    QAbstractButton *accept() const { return find<QAbstractButton>("outlineAccept"); }
    QString status() const { return find<QLabel>("outlineEditorStatus")->text(); }
    QGraphicsView *view() const { return find<QGraphicsView>("outlineEditorView"); }
    QWidget *viewport() const { return view()->viewport(); }
    QPoint at(const QPointF &scene) const { return view()->mapFromScene(scene); }
    double scale() const { return view()->transform().m11(); }
    void setTab(int index) { find<QTabWidget>("outlineEditorTabs")->setCurrentIndex(index); }

    // Waits for the validation that follows the last edit (120 ms after it).
    void settle() { QTest::qWait(200); }
    bool validating() const { return status() == QStringLiteral("Проверка замыкания и пересечений…"); }

    void press(const QPointF &scene) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at(scene)); }
    void move(const QPointF &scene) {
        QMouseEvent event(QEvent::MouseMove, at(scene), viewport()->mapToGlobal(at(scene)), Qt::NoButton, m_buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    void release(const QPointF &scene) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(scene)); }
    void clickAt(const QPointF &scene) {
        press(scene);
        release(scene);
    }
    void drag(const QPointF &from, const QPointF &to) {
        press(from);
        m_buttons = Qt::LeftButton;
        move((from + to) / 2.0);
        move(to);
        m_buttons = Qt::NoButton;
        release(to);
    }
    // A drag of a whole number of device pixels, so that its length on the scene is exact.
    void dragBy(const QPointF &from, const QPoint &delta) { drag(from, view()->mapToScene(at(from) + delta)); }
    void doubleClickAt(const QPointF &scene) { QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at(scene)); }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(viewport(), Qt::Key(key), modifiers); }
    void wheel(int delta) {
        const QPoint centre = viewport()->rect().center();
        QWheelEvent event(centre, viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &event);
    }

    // The NPTH diameter dialog, answered as soon as it shows: the diameter it proposes is recorded, the value is
    // typed and "Установить" pressed (or it is cancelled).
    void answerDiameter(std::optional<double> value) {
        QTimer::singleShot(0, &dialog, [this, value] {
            auto *ask = dialog.findChild<QDialog *>(QStringLiteral("outlineNpthDiameterDialog"));
            if (!ask)
                return;
            auto *box = ask->findChild<QDoubleSpinBox *>(QStringLiteral("outlineConfirmNpthDiameter"));
            proposedDiameter = box->value();
            if (value) {
                box->setValue(*value);
                ask->accept();
            } else {
                ask->reject();
            }
        });
    }

    BoardOutlineEditorDialog dialog;
    double proposedDiameter = 0.0;

private:
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

} // namespace

class TestOutlineEditorDialog : public QObject {
    Q_OBJECT

private slots:
    void openingAndAcceptGate();
    void languageAndHints();
    void refusedEditChangesNothing();
    void undoKeepsFiftySteps();
    void rectangleFromTheEdgeBecomesANotch();
    void twoClickRectangle();
    void polygonCutout();
    void npthDrawnWithTheDiameterDialog();
    void copyAndPasteKeys();
    void handleDragAndDoubleClick();
    void resizeUsesTheMeasuredSize();
    void wheelStopsAtItsLimits();
    void escapeEndsTheToolThenTheEditor();
    void acceptRefusesAnInvalidOutline();
};

void TestOutlineEditorDialog::openingAndAcceptGate() {
    ProjectImage layer = board();
    layer.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_a"), QPointF(300, 300), 3.0}});
    Editor editor(layer);
    QCOMPARE(editor.dialog.windowTitle(), QStringLiteral("Board Outline — редактор контура платы"));
    QVERIFY(editor.accept()->isEnabled());
    QCOMPARE(editor.status(), QStringLiteral("Контур замкнут, самопересечений нет. После принятия обновите Gerber и "
                                             "проверьте зазоры VIA."));
    QCOMPARE(editor.find<QLabel>("outlineEditorStatus")->styleSheet(), QStringLiteral("color:#69d98c"));
    QCOMPARE(editor.find<QComboBox>("outlineLoop")->count(), 2);
    QCOMPARE(editor.find<QComboBox>("outlineLoop")->itemText(1), QStringLiteral("Внутренний вырез 2"));
    QCOMPARE(editor.find<QComboBox>("outlinePointPicker")->count(), 4);
    QCOMPARE(editor.find<QComboBox>("outlineNpthPicker")->itemText(0), QStringLiteral("NPTH 1 — Ø 3.000 мм"));
    QCOMPARE(editor.find<QDoubleSpinBox>("outlineWidth")->value(), 100.0);
    QCOMPARE(editor.find<QDoubleSpinBox>("outlineHeight")->value(), 60.0);
    QCOMPARE(editor.find<QDoubleSpinBox>("outlineCutoutX")->value(), 60.0);
    QVERIFY(!editor.find<QAbstractButton>("outlineUndo")->isEnabled());
    QCOMPARE(editor.find<QGraphicsView>("outlineEditorView")->scene()->items().isEmpty(), false);

    // An edit disables "Accept" until the validation 120 ms later enables it again.
    editor.find<QDoubleSpinBox>("outlineShiftX")->setValue(1.0);
    editor.click("outlineShiftApply");
    QVERIFY(!editor.accept()->isEnabled());
    QCOMPARE(editor.status(), QStringLiteral("Проверка замыкания и пересечений…"));
    QCOMPARE(editor.find<QDoubleSpinBox>("outlineShiftX")->value(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(editor.accept()->isEnabled(), 2000);
    QCOMPARE(boundsOf(editor.dialog.resultTraces().first()), QRectF(110, 100, 1000, 600));

    // "Принять" validates once more and closes the editor Accepted, with the traces and holes of the edit.
    editor.accept()->click();
    QCOMPARE(editor.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(2));
    QCOMPARE(editor.dialog.resultTraces().at(1), layer.traces().at(1));
    QCOMPARE(editor.dialog.resultMechanicalHoles(), layer.mechanicalHoles());
}

void TestOutlineEditorDialog::languageAndHints() {
    // One contour: the loop list is disabled and the hint says so.
    Editor editor(layerWithOutline(QRectF(100, 100, 1000, 600)));
    auto *loop = editor.find<QComboBox>("outlineLoop");
    auto *hint = editor.find<QLabel>("outlineLoopHint");
    QVERIFY(!loop->isEnabled());
    QCOMPARE(hint->text(), QStringLiteral("Один контур платы. Точки и углы выбираются ниже."));

    // A cutout added in the editor makes it one contour of several.
    editor.click("outlineAddCutout");
    QCOMPARE(loop->count(), 2);
    QVERIFY(loop->isEnabled());
    QCOMPARE(hint->text(), QStringLiteral("Контур — вся граница платы или отдельного выреза."));
    QCOMPARE(loop->currentIndex(), 1);

    editor.dialog.setLanguage(0);
    QCOMPARE(editor.dialog.windowTitle(), QStringLiteral("Board Outline — board contour editor"));
    QCOMPARE(loop->itemText(0), QStringLiteral("Outer contour 1"));
    QCOMPARE(loop->itemText(1), QStringLiteral("Inner cutout 2"));
    QCOMPARE(editor.find<QComboBox>("outlinePointPicker")->itemText(3), QStringLiteral("Point / corner # 4"));
    QCOMPARE(editor.accept()->text(), QStringLiteral("Accept"));
    // The texts of later edits follow the language too.
    editor.click("outlineShiftRight");
    QCOMPARE(editor.status(), QStringLiteral("Checking that the outline is closed and does not cross itself…"));
    editor.settle();
    QCOMPARE(editor.status(),
             QStringLiteral("The outline is closed and does not cross itself. After accepting, update Gerber and "
                            "check the VIA clearances."));
    // A rounding on a straight run: the message names the vertex in the editor's language.
    loop->setCurrentIndex(0);
    editor.click("outlineInsertVertex");
    QCOMPARE(editor.find<QComboBox>("outlinePointPicker")->currentIndex(), 1);
    editor.find<QComboBox>("outlineCornerStyle")->setCurrentIndex(1);
    editor.find<QComboBox>("outlineCornerScope")->setCurrentIndex(1);
    editor.click("outlineApplyCorner");
    QCOMPARE(editor.status(),
             QStringLiteral("Vertex 2: a corner is needed for this treatment, not a straight line or a reversal."));
    editor.dialog.setLanguage(1);
    editor.click("outlineApplyCorner");
    QCOMPARE(editor.status(), QStringLiteral("Вершина 2: для обработки нужен угол, а не прямая или разворот."));
    QCOMPARE(loop->itemText(1), QStringLiteral("Внутренний вырез 2"));
    QCOMPARE(editor.accept()->text(), QStringLiteral("Принять"));
}

void TestOutlineEditorDialog::refusedEditChangesNothing() {
    Editor editor(board());
    editor.click("outlineShiftRight");
    editor.settle();
    const QList<CADTrace> before = editor.dialog.resultTraces();
    auto *loop = editor.find<QComboBox>("outlineLoop");
    loop->setCurrentIndex(1);
    editor.settle();

    // A rectangle cutout touching the outer edge is refused with the reason; a mouse rectangle likewise keeps
    // its tool.
    editor.find<QDoubleSpinBox>("outlineCutoutX")->setValue(12.5);
    editor.find<QDoubleSpinBox>("outlineCutoutY")->setValue(30.0);
    editor.find<QDoubleSpinBox>("outlineCutoutWidth")->setValue(5.0);
    editor.find<QDoubleSpinBox>("outlineCutoutHeight")->setValue(5.0);
    editor.click("outlineAddCutout");
    QVERIFY2(editor.status().endsWith(QStringLiteral("' и 'board_outline_1' пересекаются или касаются.")),
             qPrintable(editor.status()));
    QCOMPARE(editor.dialog.resultTraces(), before);
    QCOMPARE(loop->count(), 2);
    QCOMPARE(loop->currentIndex(), 1);

    // A hole at the edge is refused too, and nothing was added to undo: one undo goes back to the opening.
    editor.setTab(4);
    editor.find<QDoubleSpinBox>("outlineNpthX")->setValue(11.0);
    editor.find<QDoubleSpinBox>("outlineNpthY")->setValue(30.0);
    editor.find<QDoubleSpinBox>("outlineNpthDiameter")->setValue(3.0);
    editor.click("outlineAddNpth");
    // 1.5 mm of radius 0.9 mm from the shifted edge.
    QVERIFY2(editor.status().contains(QStringLiteral("0.9000")), qPrintable(editor.status()));
    QVERIFY(editor.dialog.resultMechanicalHoles().isEmpty());
    QCOMPARE(editor.find<QComboBox>("outlineNpthPicker")->count(), 0);
    editor.click("outlineUndo");
    QVERIFY(!editor.find<QAbstractButton>("outlineUndo")->isEnabled());
    QCOMPARE(editor.dialog.resultTraces(), board().traces());
}

void TestOutlineEditorDialog::undoKeepsFiftySteps() {
    Editor editor(board());
    for (int i = 0; i < 51; ++i)
        editor.click("outlineShiftRight");
    for (int i = 0; i < 50; ++i) {
        QVERIFY(editor.find<QAbstractButton>("outlineUndo")->isEnabled());
        editor.click("outlineUndo");
    }
    QVERIFY(!editor.find<QAbstractButton>("outlineUndo")->isEnabled());
    // The oldest step was dropped: the contour stays one 0.1 mm step to the right.
    QCOMPARE(boundsOf(editor.dialog.resultTraces().first()), QRectF(101, 100, 1000, 600));
}

void TestOutlineEditorDialog::rectangleFromTheEdgeBecomesANotch() {
    Editor editor(board());
    editor.setTab(3);
    editor.click("outlineDrawCutout");
    // From the straight bottom edge up into the board: the preview is the notch, with its size after the hint.
    editor.press(QPointF(200, 700));
    editor.move(QPointF(300, 620));
    QCOMPARE(editor.status(), QStringLiteral("Открытая выемка: участок внешнего края между её сторонами будет "
                                             "удалён. 10.000 × 8.000 мм"));
    editor.release(QPointF(300, 620));
    const QList<CADTrace> traces = editor.dialog.resultTraces();
    QCOMPARE(traces.size(), qsizetype(2));
    QCOMPARE(traces.first().outline_controls.size(), qsizetype(8));
    QCOMPARE(boundsOf(traces.first()), QRectF(100, 100, 1000, 600));
    const QPolygonF outline(traces.first().precise_points);
    QVERIFY(!outline.containsPoint(QPointF(250, 660), Qt::OddEvenFill));
    QVERIFY(outline.containsPoint(QPointF(150, 660), Qt::OddEvenFill));
    editor.settle();
    QVERIFY(editor.accept()->isEnabled());
    // The tool ended with the notch.
    editor.clickAt(QPointF(800, 400));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(2));
}

void TestOutlineEditorDialog::twoClickRectangle() {
    Editor editor(board());
    editor.setTab(3);
    editor.click("outlineDrawCutout");
    editor.clickAt(QPointF(800, 300));
    QCOMPARE(editor.status(),
             QStringLiteral("Замкнутый внутренний вырез. Для открытой выемки начните на жёлтом крае."));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(2));
    editor.clickAt(QPointF(900, 450));
    const QList<CADTrace> traces = editor.dialog.resultTraces();
    QCOMPARE(traces.size(), qsizetype(3));
    QVERIFY(traces.last().id.startsWith(QStringLiteral("board_cutout_")));
    const QRectF cutout = boundsOf(traces.last());
    QVERIFY(std::abs(cutout.left() - 800) < 1.5 && std::abs(cutout.bottom() - 450) < 1.5);
    QCOMPARE(editor.find<QComboBox>("outlineLoop")->currentIndex(), 2);
    QVERIFY(std::abs(editor.find<QDoubleSpinBox>("outlineCutoutWidth")->value() - cutout.width() * 0.1) < 1e-3);
}

void TestOutlineEditorDialog::polygonCutout() {
    Editor editor(board());
    editor.setTab(3);
    editor.click("outlineDrawPolygon");
    // One click and a double-click elsewhere: two points are not a cutout, and the tool stays.
    editor.clickAt(QPointF(800, 300));
    editor.doubleClickAt(QPointF(900, 300));
    QCOMPARE(editor.status(), QStringLiteral("Для выреза нужны минимум три разные точки."));
    editor.key(Qt::Key_Escape);
    QCOMPARE(editor.dialog.result(), 0);
    QVERIFY(editor.dialog.isVisible());

    // Three clicks and a fourth near the first point close a triangle.
    editor.click("outlineDrawPolygon");
    editor.clickAt(QPointF(800, 300));
    editor.clickAt(QPointF(950, 300));
    editor.clickAt(QPointF(900, 450));
    QCOMPARE(editor.status(), QStringLiteral("Вершин: 3. Двойной клик/«Замкнуть» — закончить, Esc — отмена."));
    const double near = 3.0 / editor.scale(); // three screen pixels
    editor.clickAt(QPointF(800 + near, 300));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(3));
    QCOMPARE(editor.dialog.resultTraces().last().outline_controls.size(), qsizetype(3));

    // Trim: a stroke whose last segment crosses an earlier one is closed at the crossing.
    editor.click("outlineDrawPolygon");
    for (const QPointF &p : {QPointF(300, 500), QPointF(450, 500), QPointF(450, 600), QPointF(350, 450)})
        editor.clickAt(p);
    editor.click("outlineTrimClosePolygon");
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(4));
    QCOMPARE(editor.dialog.resultTraces().last().outline_controls.size(), qsizetype(3));
    editor.click("outlineTrimClosePolygon");
    QCOMPARE(editor.status(), QStringLiteral("Сначала выберите «Рисовать вырез по точкам»."));
}

void TestOutlineEditorDialog::npthDrawnWithTheDiameterDialog() {
    Editor editor(board());
    editor.setTab(4);
    editor.click("outlineDrawNpth");
    // Dragged 2 mm from the centre: the dialog proposes 4 mm; 3 mm typed and "Установить" place the hole.
    editor.answerDiameter(3.0);
    editor.dragBy(QPointF(300, 300), QPoint(10, 0));
    QCOMPARE(editor.proposedDiameter, 4.0);
    QCOMPARE(editor.dialog.resultMechanicalHoles().size(), qsizetype(1));
    const MechanicalHole hole = editor.dialog.resultMechanicalHoles().first();
    QVERIFY(hole.id.startsWith(QStringLiteral("npth_")));
    QCOMPARE(hole.diameter_mm, 3.0);
    QVERIFY(std::abs(hole.center.x() - 300) < 1.0 && std::abs(hole.center.y() - 300) < 1.0);
    QCOMPARE(editor.find<QComboBox>("outlineNpthPicker")->currentIndex(), 0);
    QCOMPARE(editor.find<QDoubleSpinBox>("outlineNpthDiameter")->value(), 3.0);

    // A hole too close to the edge is refused and the tool stays; a cancelled dialog ends the tool.
    editor.click("outlineDrawNpth");
    editor.answerDiameter(3.0);
    editor.dragBy(QPointF(110, 400), QPoint(10, 0));
    QVERIFY(editor.status().contains(QStringLiteral("1.0000")));
    QCOMPARE(editor.dialog.resultMechanicalHoles().size(), qsizetype(1));
    editor.answerDiameter(std::nullopt);
    editor.drag(QPointF(700, 500), QPointF(715, 500));
    QCOMPARE(editor.status(), QStringLiteral("Установка NPTH отменена."));
    QCOMPARE(editor.dialog.resultMechanicalHoles().size(), qsizetype(1));
    // A click without a drag waits for the rim; a rim on the centre is too small.
    editor.click("outlineDrawNpth");
    editor.clickAt(QPointF(700, 500));
    editor.clickAt(QPointF(700, 500));
    QCOMPARE(editor.dialog.resultMechanicalHoles().size(), qsizetype(1));

    // Resize: the tool starts at the selected hole's centre and one click sets the rim.
    editor.key(Qt::Key_Escape);
    editor.click("outlineResizeNpth");
    editor.answerDiameter(4.0);
    editor.clickAt(QPointF(310, 300));
    QVERIFY(std::abs(editor.proposedDiameter - 2.0) < 0.05);
    QCOMPARE(editor.dialog.resultMechanicalHoles().first().diameter_mm, 4.0);
    QCOMPARE(editor.dialog.resultMechanicalHoles().first().center, hole.center);
}

void TestOutlineEditorDialog::copyAndPasteKeys() {
    ProjectImage layer = board();
    layer.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_a"), QPointF(300, 300), 3.0}});
    Editor editor(layer);
    // Nothing copied: Ctrl+V does nothing; the outer contour cannot be copied.
    editor.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.find<QTabWidget>("outlineEditorTabs")->currentIndex(), 0);
    editor.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(editor.status(), QStringLiteral("Выберите внутренний вырез, не внешний контур платы."));

    // A click on the cutout's edge selects it; Ctrl+C copies it, Ctrl+V starts the paste, a click places it.
    editor.clickAt(QPointF(600, 350));
    QCOMPARE(editor.find<QComboBox>("outlineLoop")->currentIndex(), 1);
    QCOMPARE(editor.find<QTabWidget>("outlineEditorTabs")->currentIndex(), 3);
    editor.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(editor.status(), QStringLiteral("Вырез скопирован. Выберите «Вставить копию мышью» и укажите место."));
    editor.key(Qt::Key_V, Qt::ControlModifier);
    editor.move(QPointF(850, 550));
    QCOMPARE(editor.status(), QStringLiteral("Копия выреза: ЛКМ — вставить, Esc — отмена."));
    editor.clickAt(QPointF(850, 550));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(3));
    const QPointF pasted = boundsOf(editor.dialog.resultTraces().last()).center();
    QVERIFY(std::abs(pasted.x() - 850) < 1.5 && std::abs(pasted.y() - 550) < 1.5);
    QVERIFY(std::abs(boundsOf(editor.dialog.resultTraces().last()).width() - 100.0) < 1e-9);

    // The hole: a click on its rim selects it on its tab; the paste key then pastes a hole of its diameter.
    editor.clickAt(QPointF(315, 300));
    QCOMPARE(editor.find<QTabWidget>("outlineEditorTabs")->currentIndex(), 4);
    QCOMPARE(editor.find<QComboBox>("outlineNpthPicker")->currentIndex(), 0);
    editor.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(editor.status(), QStringLiteral("NPTH скопировано. Выберите «Вставить копию мышью» и укажите центр."));
    editor.setTab(0);
    editor.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.find<QTabWidget>("outlineEditorTabs")->currentIndex(), 4);
    editor.move(QPointF(900, 300));
    QCOMPARE(editor.status(), QStringLiteral("Копия NPTH Ø 3.0000 мм: ЛКМ — вставить."));
    editor.answerDiameter(3.0);
    editor.clickAt(QPointF(900, 300));
    QCOMPARE(editor.proposedDiameter, 3.0);
    QCOMPARE(editor.dialog.resultMechanicalHoles().size(), qsizetype(2));
    QCOMPARE(editor.find<QComboBox>("outlineNpthPicker")->currentIndex(), 1);
    // The cutouts tab's paste button with a copied hole asks for a cutout first.
    editor.setTab(3);
    editor.click("outlinePasteCutout");
    QCOMPARE(editor.status(), QStringLiteral("Сначала выберите и скопируйте внутренний вырез."));
}

void TestOutlineEditorDialog::handleDragAndDoubleClick() {
    Editor editor(board());
    const QList<CADTrace> opened = editor.dialog.resultTraces();
    // Dragging the handle of vertex 3 (1100, 700) to (1050, 700): validation runs at the release.
    editor.drag(QPointF(1100, 700), QPointF(1050, 700));
    QVERIFY(editor.accept()->isEnabled());
    QVERIFY(!editor.validating());
    QCOMPARE(editor.find<QComboBox>("outlinePointPicker")->currentIndex(), 2);
    const QPointF moved = editor.dialog.resultTraces().first().outline_controls.at(2).point;
    QVERIFY(std::abs(moved.x() - 1050) < 1.5 && std::abs(moved.y() - 700) < 1.5);
    editor.click("outlineUndo");
    QCOMPARE(editor.dialog.resultTraces(), opened);
    QVERIFY(!editor.find<QAbstractButton>("outlineUndo")->isEnabled());

    // A double-click at the middle of the top edge adds a vertex there and selects it; one very near the
    // edge's end adds nothing.
    editor.doubleClickAt(QPointF(100.4, 100));
    QCOMPARE(editor.dialog.resultTraces().first().outline_controls.size(), qsizetype(4));
    editor.doubleClickAt(QPointF(600, 100));
    QCOMPARE(editor.dialog.resultTraces().first().outline_controls.size(), qsizetype(5));
    QCOMPARE(editor.find<QComboBox>("outlinePointPicker")->currentIndex(), 1);
    QVERIFY(editor.find<QAbstractButton>("outlineRemoveVertex")->isEnabled());
    editor.setTab(1);
    editor.click("outlineRemoveVertex");
    QCOMPARE(editor.dialog.resultTraces().first().outline_controls.size(), qsizetype(4));
    QVERIFY(editor.find<QAbstractButton>("outlineRemoveVertex")->isEnabled());
    editor.click("outlineRemoveVertex");
    QCOMPARE(editor.dialog.resultTraces().first().outline_controls.size(), qsizetype(3));
    QVERIFY(!editor.find<QAbstractButton>("outlineRemoveVertex")->isEnabled());
}

void TestOutlineEditorDialog::resizeUsesTheMeasuredSize() {
    // A board whose width in millimetres has more decimals than the box shows.
    Editor editor(layerWithOutline(QRectF(100, 100, 1000.123456, 600)));
    const QList<CADTrace> opened = editor.dialog.resultTraces();
    editor.click("outlineResize");
    QCOMPARE(editor.dialog.resultTraces().first().precise_points, opened.first().precise_points);
    editor.find<QDoubleSpinBox>("outlineWidth")->setValue(50.0);
    QCOMPARE(editor.find<QComboBox>("outlineResizeAnchor")->currentIndex(), 3);
    editor.click("outlineResize");
    QCOMPARE(boundsOf(editor.dialog.resultTraces().first()), QRectF(100, 100, 500, 600));
    editor.find<QComboBox>("outlineResizeAnchor")->setCurrentIndex(0);
    const QList<QLabel *> labels = editor.dialog.findChildren<QLabel *>();
    const auto shows = [&labels](const QString &text) {
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&text](const QLabel *label) { return label->text() == text; });
    };
    QVERIFY(shows(QStringLiteral("Ширина:")) && shows(QStringLiteral("Высота:")));
    QVERIFY(!shows(QStringLiteral("Ширина (увеличение →):")));
}

void TestOutlineEditorDialog::wheelStopsAtItsLimits() {
    Editor editor(board());
    for (int i = 0; i < 200; ++i)
        editor.wheel(120);
    const double largest = editor.scale();
    QVERIFY(largest < 1000.0);
    QVERIFY(largest * 1.2 >= 1000.0);
    for (int i = 0; i < 400; ++i)
        editor.wheel(-120);
    const double smallest = editor.scale();
    QVERIFY(smallest > 0.001);
    QVERIFY(smallest / 1.2 <= 0.001);
}

void TestOutlineEditorDialog::escapeEndsTheToolThenTheEditor() {
    Editor editor(board());
    editor.setTab(3);
    editor.click("outlineDrawCutout");
    editor.press(QPointF(800, 300));
    editor.key(Qt::Key_Escape);
    QVERIFY(editor.dialog.isVisible());
    // Without a tool a press on empty space draws nothing.
    editor.release(QPointF(900, 400));
    editor.clickAt(QPointF(900, 400));
    QCOMPARE(editor.dialog.resultTraces().size(), qsizetype(2));
    editor.key(Qt::Key_Escape);
    QVERIFY(!editor.dialog.isVisible());
    QCOMPARE(editor.dialog.result(), int(QDialog::Rejected));
}

void TestOutlineEditorDialog::acceptRefusesAnInvalidOutline() {
    // A rounding too large for its edges: drawn dashed red, the reason shown, "Принять" stays off.
    Editor editor(board());
    editor.setTab(2);
    editor.find<QComboBox>("outlineCornerStyle")->setCurrentIndex(1);
    editor.find<QDoubleSpinBox>("outlineCornerSize")->setValue(40.0);
    editor.click("outlineApplyCorner");
    QCOMPARE(editor.status(), QStringLiteral("Скругление/срез слишком велик у ребра 2. Уменьшите размер."));
    editor.settle();
    QVERIFY(!editor.accept()->isEnabled());
    QCOMPARE(editor.find<QLabel>("outlineEditorStatus")->styleSheet(), QStringLiteral("color:#ff8080"));
    editor.accept()->setEnabled(true);
    editor.accept()->click();
    QVERIFY(editor.dialog.isVisible());
    QCOMPARE(editor.dialog.result(), 0);
    editor.click("outlineUndo");
    editor.settle();
    QVERIFY(editor.accept()->isEnabled());
}

QTEST_MAIN(TestOutlineEditorDialog)
#include "tst_outlineeditordialog.moc"
