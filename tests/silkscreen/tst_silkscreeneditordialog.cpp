/*
 * Drives the silkscreen editor dialog as a user would, through its widgets and mouse events on its
 * view, and checks the status text, object list, scene items and resulting strokes. Each test
 * makes its own Editor, which shows the dialog and finds its widgets by object name, so no dialog
 * state passes between tests. Mask openings come in through setMaskOpenings(); until then the
 * dialog reports the clearance as unchecked. Scene coordinates are layer pixels, ten to the
 * millimetre here.
 */
#include "silkscreeneditordialog.h"
#include "silkscreenfixtures.h"
#include "silkscreenobjects.h"

#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Silkscreen;
using silkfixtures::copperLayer;
using silkfixtures::rectMm;
using silkfixtures::silkLayer;
using silkfixtures::strokeMm;

namespace {

struct Editor {
    explicit Editor(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &components = {})
        : dialog(layer, copperLayer(), components) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // viewPoint() goes through the view's transform, so the fit must be done before a test
        // works out a mouse position.
        QCoreApplication::processEvents(); // the deferred fit
        view = dialog.findChild<QGraphicsView *>(QStringLiteral("silkView"));
        list = dialog.findChild<QListWidget *>(QStringLiteral("silkObjects"));
        status = dialog.findChild<QLabel *>(QStringLiteral("silkStatus"));
    }

    QPushButton *button(const char *name) { return dialog.findChild<QPushButton *>(QLatin1String(name)); }
    QDoubleSpinBox *spin(const char *name) { return dialog.findChild<QDoubleSpinBox *>(QLatin1String(name)); }

    QPoint viewPoint(const QPointF &scene) const { return view->mapFromScene(scene); }

    QList<QGraphicsItem *> objectItems() const {
        QList<QGraphicsItem *> items;
        for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder))
            if (item->flags() & QGraphicsItem::ItemIsSelectable)
                items.append(item);
        return items;
    }

    QGraphicsItem *item(int index) const {
        // Objects carry their index under data key 0, which is also their row in the list;
        // stacking order is not relied on.
        for (QGraphicsItem *candidate : objectItems())
            if (candidate->data(0).toInt() == index)
                return candidate;
        return nullptr;
    }

    // The preview: the only non-selectable path item above the objects.
    QGraphicsPathItem *preview() const {
        for (QGraphicsItem *item : view->scene()->items())
            if (item->zValue() == 5)
                return static_cast<QGraphicsPathItem *>(item);
        return nullptr;
    }

    EditorDialog dialog;
    QGraphicsView *view = nullptr;
    QListWidget *list = nullptr;
    QLabel *status = nullptr;
};

// Gives two objects in a fixed order the tests count on: the outline is index 0 and the text,
// however many strokes it has, index 1. Text x and y are pixels, so 300 is 30 mm.
ProjectImage layerWithOutlineAndText() {
    ProjectImage layer = silkLayer();
    TextRecord text;
    text.id = QStringLiteral("t");
    text.text = QStringLiteral("R1");
    text.x = 300;
    text.y = 300;
    text.height = 2.0;
    text.stroke = 0.3;
    text.angle = 15.0;
    // The outline crosses the opening at (10..12, 10..12) mm; the text lies far from it.
    layer.setTraces(QList<CADTrace>{strokeMm(layer, QStringLiteral("o"), {QPointF(5, 11), QPointF(17, 11)})} +
                    buildTextStrokes(layer, text));
    return layer;
}

} // namespace

class SilkscreenEditorDialogTest : public QObject {
    Q_OBJECT

private slots:
    void statusBeforeAndAfterTheOpenings();
    void clearanceChangeRecolours();
    void placingWithTheMouse();
    void draggedObjectMovesAfterRelease();
    void listAndSceneSelectionFollowEachOther();
    void trimAndUndoThroughTheButtons();
};

// Takes one dialog through four states of the mask check: not loaded, loaded without openings,
// loaded with one opening, and failed with a reason.
void SilkscreenEditorDialogTest::statusBeforeAndAfterTheOpenings() {
    Editor editor(layerWithOutlineAndText());
    QCOMPARE(editor.dialog.windowTitle(), QStringLiteral("Шелкография TOP — текст и контуры компонентов"));
    QCOMPARE(editor.status->text(),
             QStringLiteral("Шелкография: 2 объектов. Зазор не проверен: Проверка окон маски не загружена."));
    QCOMPARE(editor.list->count(), 2);
    // An empty list with an empty reason counts as a finished check, so the status gives a number
    // of violations instead of the not-checked text.
    editor.dialog.setMaskOpenings({}, QString()); // no solder mask on the side
    QVERIFY(editor.status->text().startsWith(QStringLiteral("Шелкография: 2 объектов. Нарушений зазора: 0.")));
    // The outline runs along y = 11 mm from x = 5 to 17 and so cuts through the opening; the text
    // at 30 mm does not, which leaves one violation.
    editor.dialog.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    QVERIFY(editor.status->text().startsWith(QStringLiteral("Шелкография: 2 объектов. Нарушений зазора: 1.")));
    QCOMPARE(editor.list->item(0)->text(), QStringLiteral("Контур 1 — у маски"));
    QCOMPARE(editor.list->item(0)->foreground().color(), QColor(QStringLiteral("#ff6868")));
    QCOMPARE(editor.list->item(1)->text(), QStringLiteral("R1"));
    auto *first = static_cast<QGraphicsPathItem *>(editor.item(0));
    QCOMPARE(first->brush().color(), QColor(QStringLiteral("#ff6868")));
    QCOMPARE(static_cast<QGraphicsPathItem *>(editor.item(1))->brush().color(), QColor(QStringLiteral("#fff9c0")));
    // A reason takes the result away again: the same outline loses its mark, since the clearance
    // now counts as unchecked.
    editor.dialog.setMaskOpenings({}, QStringLiteral("Board Outline not found."));
    QVERIFY(editor.status->text().endsWith(QStringLiteral("Зазор не проверен: Board Outline not found.")));
    QCOMPARE(editor.list->item(0)->text(), QStringLiteral("Контур 1"));
}

void SilkscreenEditorDialogTest::clearanceChangeRecolours() {
    ProjectImage layer = silkLayer();
    // 0.2 mm from the opening's edge: too close for 0.15 mm, fine without clearance.
    layer.setTraces({strokeMm(layer, QStringLiteral("near"), {QPointF(5, 9.8), QPointF(17, 9.8)})});
    Editor editor(layer);
    // Half the stroke width counts as well: 0.075 + 0.15 = 0.225 mm does not fit into 0.2 mm, but
    // 0.075 mm alone does.
    editor.dialog.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    QVERIFY(editor.list->item(0)->text().endsWith(QStringLiteral(" — у маски")));
    editor.spin("silkClearance")->setValue(0.0);
    QCOMPARE(editor.list->item(0)->text(), QStringLiteral("Контур 1"));
    QVERIFY(editor.status->text().contains(QStringLiteral("Нарушений зазора: 0.")));
}

void SilkscreenEditorDialogTest::placingWithTheMouse() {
    Editor editor(silkLayer());
    QWidget *viewport = editor.view->viewport();
    // A right click outside placing mode is the view's own.
    QTest::mouseClick(viewport, Qt::RightButton, {}, editor.viewPoint(QPointF(500, 400)));
    QVERIFY(!editor.status->text().startsWith(QStringLiteral("Установка отменена")));

    // The comma is refused at the button, before placing starts. Lower case is accepted and comes
    // out as C7 below.
    editor.dialog.findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(QStringLiteral("A,B"));
    editor.button("silkPlaceText")->click();
    QCOMPARE(editor.status->text(), QStringLiteral("Не поддерживается символ: ,"));
    editor.dialog.findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(QStringLiteral("c7"));
    editor.button("silkPlaceText")->click();
    QCOMPARE(editor.status->text(), QStringLiteral("Укажите ЛКМ верхний левый угол надписи."));

    QTest::mouseMove(viewport, editor.viewPoint(QPointF(200, 200)));
    QGraphicsPathItem *preview = editor.preview();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(!preview->path().isEmpty());
    QCOMPARE(preview->brush().color(), QColor(QStringLiteral("#63e7ff")));
    // The preview must follow the cursor at 200 instead of sitting at the origin; 10 pixels of
    // slack allow for stroke width and rounding.
    QVERIFY(preview->path().boundingRect().left() > 190.0);

    // While placing, the right button cancels. The preview item stays in the scene, merely hidden,
    // and no object is added.
    QTest::mouseClick(viewport, Qt::RightButton, {}, editor.viewPoint(QPointF(200, 200)));
    QCOMPARE(editor.status->text(),
             QStringLiteral("Установка отменена. Выберите объект для перемещения или новую надпись."));
    QVERIFY(!editor.preview()->isVisible());
    QCOMPARE(editor.list->count(), 0);

    editor.button("silkPlaceText")->click();
    QTest::mouseMove(viewport, editor.viewPoint(QPointF(300, 250)));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, editor.viewPoint(QPointF(300, 250)));
    QCOMPARE(editor.list->count(), 1);
    QCOMPARE(editor.list->currentRow(), 0);
    QCOMPARE(editor.list->item(0)->text(), QStringLiteral("C7"));
    QVERIFY(editor.item(0)->isSelected());
    const QList<CADTrace> result = editor.dialog.resultObjects();
    QCOMPARE(result.size(), 2); // C and 7, one stroke each
    const std::optional<TextRecord> record = parseTextMarker(result.first());
    QVERIFY(record);
    // View positions are whole pixels, so the scene point 300, 250 can come back slightly off; 2
    // pixels of tolerance cover that.
    QVERIFY(qAbs(record->x - 300.0) < 2.0 && qAbs(record->y - 250.0) < 2.0);
    // Placing has ended: another left click places nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, editor.viewPoint(QPointF(600, 500)));
    QCOMPARE(editor.list->count(), 1);
}

void SilkscreenEditorDialogTest::draggedObjectMovesAfterRelease() {
    ProjectImage layer = silkLayer();
    // A 1 mm stroke is 10 pixels thick, which lets the press at 500, 400, the middle of the
    // stroke, hit it.
    const CADTrace outline = strokeMm(layer, QStringLiteral("o"), {QPointF(40, 40), QPointF(60, 40)}, 1.0);
    layer.setTraces({outline});
    Editor editor(layer);
    QWidget *viewport = editor.view->viewport();
    const QPoint start = editor.viewPoint(QPointF(500, 400));
    // Pressed and released in place: nothing moves.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
    QCoreApplication::processEvents();
    QCOMPARE(editor.dialog.resultObjects().first().placement_offset_px, QPointF(0, 0));

    const QPoint end = start + QPoint(40, 25);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, start + QPoint(10, 5));
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    QCOMPARE(editor.dialog.resultObjects().first().placement_offset_px, QPointF(0, 0)); // deferred
    // The move is applied from the event loop; before this call the result still holds the old
    // offset.
    QCoreApplication::processEvents();
    // 40 by 25 view pixels amount to a scene distance that depends on the fit, so the expected
    // offset is computed from the view.
    const QPointF expected = editor.view->mapToScene(end) - editor.view->mapToScene(start);
    const QPointF offset = editor.dialog.resultObjects().first().placement_offset_px;
    QVERIFY2(QLineF(offset, expected).length() < 1.0,
             qPrintable(QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y())));
    // A move is stored in the offset alone; the points stay as they were.
    QCOMPARE(editor.dialog.resultObjects().first().points, outline.points);
    QCOMPARE(editor.list->currentRow(), 0);
    // The redrawn path already includes the offset, so a position left on the item would shift it
    // twice.
    QCOMPARE(editor.item(0)->pos(), QPointF(0, 0)); // redrawn at its new place
}

void SilkscreenEditorDialogTest::listAndSceneSelectionFollowEachOther() {
    Editor editor(layerWithOutlineAndText());
    editor.list->setCurrentRow(1);
    QVERIFY(editor.item(1)->isSelected());
    QVERIFY(!editor.item(0)->isSelected());
    QCOMPARE(editor.dialog.findChild<QLineEdit *>(QStringLiteral("silkText"))->text(), QStringLiteral("R1"));
    QCOMPARE(editor.spin("silkHeight")->value(), 2.0);
    QCOMPARE(editor.spin("silkLineWidth")->value(), 0.3);
    QCOMPARE(editor.spin("silkRotation")->value(), 15.0);
    // An outline leaves the fields as they are.
    editor.item(1)->setSelected(false);
    // setSelected() leaves other items selected, which is why the text was deselected first; now
    // the outline is the only selection.
    editor.item(0)->setSelected(true);
    QCOMPARE(editor.list->currentRow(), 0);
    QCOMPARE(editor.spin("silkHeight")->value(), 2.0);
    // Updating the text keeps its corner and id.
    editor.list->setCurrentRow(1);
    editor.dialog.findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(QStringLiteral("r22"));
    editor.button("silkUpdateText")->click();
    QCOMPARE(editor.list->item(1)->text(), QStringLiteral("R22"));
    // The updated text stays the current object, which the delete below relies on.
    QCOMPARE(editor.list->currentRow(), 1);
    editor.button("silkDelete")->click();
    QCOMPARE(editor.list->count(), 1);
    editor.button("silkUpdateText")->click();
    QCOMPARE(editor.status->text(), QStringLiteral("Выберите надпись на рисунке или в списке."));
}

void SilkscreenEditorDialogTest::trimAndUndoThroughTheButtons() {
    ProjectImage layer = layerWithOutlineAndText();
    Editor editor(layer,
                  {silkfixtures::component(QStringLiteral("c1"), QStringLiteral("U9"), QPointF(50, 50), QSizeF(4, 2))});
    editor.button("silkClip")->click();
    QCOMPARE(editor.status->text(), QStringLiteral("Обрезка недоступна: Проверка окон маски не загружена."));
    editor.dialog.setMaskOpenings({rectMm(QRectF(10, 10, 2, 2))}, QString());
    editor.button("silkClip")->click();
    QVERIFY(editor.status->text().contains(QStringLiteral("Нарушений зазора: 0.")));
    QCOMPARE(editor.dialog.resultObjects().first().id, QStringLiteral("o_clear_0"));
    editor.button("silkComponents")->click();
    // Four rows: two pieces of the outline, the text, and the body outline of U9.
    QCOMPARE(editor.list->count(), 4);
    QVERIFY(editor.status->text().endsWith(QStringLiteral(" Добавлено корпусов: 1; без размеров: 0.")));
    // Each press takes back one action, first the added bodies and then the trim, which brings
    // back the uncut outline.
    editor.button("silkUndo")->click();
    editor.button("silkUndo")->click();
    QCOMPARE(editor.list->count(), 2);
    QCOMPARE(editor.dialog.resultObjects().first().id, QStringLiteral("o"));
}

// Widgets need a QApplication, which this main creates. The moc include has to follow because the
// Q_OBJECT class lives in a source file.
QTEST_MAIN(SilkscreenEditorDialogTest)
#include "tst_silkscreeneditordialog.moc"
