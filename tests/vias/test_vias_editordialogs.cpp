/*
 * Drives the VIA dialogs through their named child widgets, as a user would, and compares values,
 * status texts and project data. EditorBoard supplies a project with a layer editor working on it.
 * Some tests build a dialog directly and look at its fields, its validation and its Apply button.
 * The command tests go through ViaCommands instead, where ScriptedPrompts replaces the modal loop:
 * the command hands over its dialog, the script edits it and returns a result code, and the
 * outcome is read back from the project and the undo count.
 */
#include "cadlayereditor.h"
#include "linkedviaeditordialog.h"
#include "throughviaeditordialog.h"
#include "viaeditorcommands.h"
#include "viafielddialog.h"
#include "viafieldfixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using fieldfixtures::FieldBoard;
using fieldfixtures::px;

namespace {

// The id of the through VIA's part on TOP: the name that EditorBoard gives to addThroughVia,
// followed by the layer id.
const QString kThroughTop = QStringLiteral("via_physical_old_top");

// The field board with one through VIA at (20, 20) mm and the layer editor on TOP.
struct EditorBoard : FieldBoard {
    // The editor is given pointers into the project of the base class. As a member of the derived
    // struct it is built after that project and destroyed before it.
    CADLayerEditor editor;

    EditorBoard() {
        addThroughVia(QStringLiteral("via_physical_old"), QPointF(20.0, 20.0));
        // The editor gets the addresses of the project's own lists, not a separate set of data, so
        // the tests can read its edits back through link() and layer().
        editor.setProjectData(&project.layers(), &project.viaLinks());
        editor.setPatterns(&project.patterns());
        editor.setComponentInstances(&project.componentInstances());
        editor.setActiveLayer(&layer(QStringLiteral("top")));
    }

    // Needs a non-empty link list, which the through VIA added in the constructor provides. The
    // reference points into the list, so read it anew after an edit or undo.
    const ViaLinking::Link &link() const { return project.viaLinks().first(); }

    // Takes the copper diameter in millimetres. The factor 50 gives a radius at 100 pixels per
    // millimetre: 0.6 mm becomes 30 px. An empty linkId makes a VIA that belongs to no link.
    static CADVia via(const QString &id, const QString &linkId, double copper) {
        CADVia via;
        via.id = id;
        via.inter_layer_link_id = linkId;
        via.center = px(5.0, 5.0);
        via.radius_px = copper * 50.0;
        via.drill_diameter_mm = 0.3;
        return via;
    }
};

// The name and the widget type must both match an existing child, because callers use the result
// without testing it for null.
template <typename T> T *child(QWidget *dialog, const QString &name) {
    return dialog->findChild<T *>(name);
}

// Finds the button by its standard role, so the lookup does not depend on the caption, which the
// dialogs show as "Применить".
QPushButton *okButton(QWidget *dialog, const char *boxName) {
    return child<QDialogButtonBox>(dialog, QString::fromLatin1(boxName))->button(QDialogButtonBox::Ok);
}

// Types a value into a spin box without committing it, as a user who has not left the field yet.
void typeInto(QDoubleSpinBox *box, const QString &text) {
    auto *edit = box->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Prompts that run a script instead of a modal loop and record the messages.
struct ScriptedPrompts {
    QStringList messages;
    std::function<int(QDialog &)> script;

    // The callbacks capture this object, so it must outlive the returned prompts. The script is
    // looked up when a dialog is executed, not when the prompts are made.
    ViaCommands::Prompts prompts() {
        ViaCommands::Prompts result;
        result.exec = [this](QDialog &dialog) {
            dialog.show();
            // Without a script the dialog counts as cancelled.
            return script ? script(dialog) : int(QDialog::Rejected);
        };
        result.information = [this](QWidget *, const QString &title, const QString &text) {
            messages.append(title + QStringLiteral(": ") + text);
        };
        // Warnings and information share one recorder, so messages holds both kinds in order of
        // arrival. The list is not cleared between commands, which is why the tests look at its
        // last entry.
        result.warning = result.information;
        return result;
    }
};

} // namespace

// Each slot builds its own board and dialogs, so no slot depends on what another one left behind.
class EditorDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void stackEditorRows();
    void stackEditorValidatesAfterEdits();
    void stackEditorRefusals();
    void linkedEditorRingAndStatus();
    void viaEditorCommandIsOneUndoStep();
    void viaFieldCommand();
};

void EditorDialogsTest::stackEditorRows() {
    EditorBoard board;
    ViaStack::EditorDialog dialog(board.project.layers(), board.project.viaLinks(), QStringLiteral("top"), kThroughTop,
                                  &board.project.componentInstances());
    QCOMPARE(dialog.objectName(), QStringLiteral("throughViaEditor"));
    auto *table = child<QTableWidget>(&dialog, QStringLiteral("throughViaLayers"));
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("TOP [top]"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("INNER1 [inner1]"));
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(dialog.drillDiameter(), 0.3);

    // TOP and BOTTOM cannot become passages; the inner rows start as passages with a disabled copper box.
    for (const QString id : {"top", "inner1", "inner2", "bottom"}) {
        // The widgets of a row are named by a prefix and the layer id. In the mode box, index 0 is
        // a contact, 1 a passage and 2 an isolated pad, so item 1 is the one barred for the outer
        // layers.
        auto *mode = child<QComboBox>(&dialog, QStringLiteral("throughViaMode_") + id);
        auto *model = qobject_cast<QStandardItemModel *>(mode->model());
        const bool outer = id == QLatin1String("top") || id == QLatin1String("bottom");
        QCOMPARE(model->item(1)->isEnabled(), !outer);
        QCOMPARE(mode->currentIndex(), outer ? 0 : 1);
        QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("throughViaCopper_") + id)->isEnabled(), outer);
    }
    // A passage has no copper and therefore no ring, which is shown as a dash. On TOP the ring is
    // half of copper minus hole: (0.6 - 0.3) / 2 = 0.15.
    QCOMPARE(table->cellWidget(1, 3)->property("text").toString(), QStringLiteral("—"));
    QCOMPARE(table->cellWidget(0, 3)->property("text").toString(), QStringLiteral("0.1500 мм"));
    // Opening the dialog must not alter anything: with no edit made, the stack built from the
    // widgets equals the stored one.
    QCOMPARE(dialog.editedStack(), *board.link().through_stack);
    QVERIFY(okButton(&dialog, "throughViaButtons")->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("throughViaStatus"))->text(),
             QStringLiteral("Размеры и зазоры проходов проверены. Изменения ещё не применены."));
}

void EditorDialogsTest::stackEditorValidatesAfterEdits() {
    EditorBoard board;
    ViaStack::EditorDialog dialog(board.project.layers(), board.project.viaLinks(), QStringLiteral("top"), kThroughTop,
                                  &board.project.componentInstances());
    auto *timer = dialog.findChild<QTimer *>(QStringLiteral("throughViaValidationTimer"));
    QCOMPARE(timer->interval(), 120);
    QPushButton *apply = okButton(&dialog, "throughViaButtons");

    // An inner passage becomes a contact: its copper box shows max(hole + 0.4, 0.8) and the ring follows after
    // the validation delay.
    auto *mode = child<QComboBox>(&dialog, QStringLiteral("throughViaMode_inner1"));
    mode->setCurrentIndex(0);
    // An edit disables the button at once and starts the timer. It is enabled again only after the
    // delayed validation has passed, so an unchecked stack cannot be applied in between.
    QVERIFY(!apply->isEnabled());
    QVERIFY(timer->isActive());
    auto *copper = child<QDoubleSpinBox>(&dialog, QStringLiteral("throughViaCopper_inner1"));
    // With the 0.3 hole, 0.3 + 0.4 = 0.7 is below the minimum of 0.8, so 0.8 is used. The ring
    // checked below is then (0.8 - 0.3) / 2 = 0.25.
    QCOMPARE(copper->value(), 0.8);
    QTRY_VERIFY(apply->isEnabled());
    auto *table = child<QTableWidget>(&dialog, QStringLiteral("throughViaLayers"));
    QCOMPARE(table->cellWidget(1, 3)->property("text").toString(), QStringLiteral("0.2500 мм"));
    QVERIFY(copper->isEnabled());
    ThroughViaStack edited = dialog.editedStack();
    QCOMPARE(edited.layers.at(1).mode, qint32(ThroughViaStackLayer::Contact));
    QCOMPARE(edited.layers.at(1).copper_diameter_mm, 0.8);
    // INNER 2 is still a passage and reports zero copper.
    QCOMPARE(edited.layers.at(2).copper_diameter_mm, 0.0);

    // The isolated pad is a contact with isolation; the net is trimmed, and empty stays empty.
    mode->setCurrentIndex(2);
    child<QLineEdit>(&dialog, QStringLiteral("throughViaConfirmedNet"))->setText(QStringLiteral("  GND  "));
    edited = dialog.editedStack();
    QVERIFY(edited.layers.at(1).isolate_from_planes);
    QCOMPARE(edited.confirmed_net, QStringLiteral("GND"));
    child<QLineEdit>(&dialog, QStringLiteral("throughViaConfirmedNet"))->setText(QStringLiteral("   "));
    // A net of blanks only is trimmed to nothing; QString compares null and empty strings as
    // equal.
    QCOMPARE(dialog.editedStack().confirmed_net, QString());

    // A typed hole counts when "Применить" is pressed at once: 0.55 leaves the 0.6 pads no ring and is refused.
    QTRY_VERIFY(apply->isEnabled());
    typeInto(child<QDoubleSpinBox>(&dialog, QStringLiteral("throughViaDrill")), QStringLiteral("0.55"));
    QCOMPARE(dialog.drillDiameter(), 0.3);
    // click() does not move the focus, so the spin box still holds 0.3 and the dialog itself has
    // to take over the typed text. At 0.55 the 0.6 pads keep a ring of 0.025, and the dialog
    // accepts.
    apply->click();
    QCOMPARE(dialog.drillDiameter(), 0.55);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    typeInto(child<QDoubleSpinBox>(&dialog, QStringLiteral("throughViaDrill")), QStringLiteral("0.6"));
    // Clears the Accepted left by the previous click; otherwise a refusal could not be told from
    // it. The button is still enabled because the typed 0.6 is not committed yet. Once it is, the
    // hole equals the pad and the dialog stays open for correction.
    dialog.setResult(0);
    apply->click();
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!apply->isEnabled());
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("throughViaStatus"))->styleSheet(),
             QStringLiteral("color: #e04040;"));
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("throughViaStatus"))->text(),
             QStringLiteral("Through VIA contact copper must be larger than its finished hole."));
}

void EditorDialogsTest::stackEditorRefusals() {
    // Foreign copper on INNER 1 within the passage clearance keeps "Применить" disabled, with the conflict in red.
    EditorBoard board;
    board.layer(QStringLiteral("inner1"))
        .setTraces({fieldfixtures::segment(QStringLiteral("near"), px(19.0, 20.3), px(21.0, 20.3), 0.1)});
    ViaStack::EditorDialog dialog(board.project.layers(), board.project.viaLinks(), QStringLiteral("top"), kThroughTop,
                                  &board.project.componentInstances());
    // Read directly after construction, with no events processed, so the first validation has to
    // run in the constructor and not wait for the timer.
    QVERIFY(!okButton(&dialog, "throughViaButtons")->isEnabled());
    auto *status = child<QLabel>(&dialog, QStringLiteral("throughViaStatus"));
    QCOMPARE(status->styleSheet(), QStringLiteral("color: #e04040;"));
    QVERIFY2(status->text().startsWith(QStringLiteral("INNER1 [inner1]: проход VIA пересекает медь")),
             qPrintable(status->text()));
    // The status contains layer names and object labels, which plain text shows literally even if
    // they look like markup.
    QCOMPARE(status->textFormat(), Qt::PlainText);

    // A VIA without a through-VIA link: no rows, and the dry run's refusal.
    board.layer(QStringLiteral("inner2")).setVias({EditorBoard::via(QStringLiteral("plain"), QString(), 0.6)});
    ViaStack::EditorDialog plain(board.project.layers(), board.project.viaLinks(), QStringLiteral("inner2"),
                                 QStringLiteral("plain"), nullptr);
    QCOMPARE(child<QTableWidget>(&plain, QStringLiteral("throughViaLayers"))->rowCount(), 0);
    QCOMPARE(child<QLabel>(&plain, QStringLiteral("throughViaStatus"))->text(),
             QStringLiteral("Сквозная VIA не найдена."));
    QVERIFY(!okButton(&plain, "throughViaButtons")->isEnabled());
}

void EditorDialogsTest::linkedEditorRingAndStatus() {
    EditorBoard board;
    ProjectImage &inner = board.layer(QStringLiteral("inner1"));
    CADVia via = EditorBoard::via(QStringLiteral("lonely"), QString(), 0.6);
    via.radius_px = 30.0;
    via.drill_diameter_mm = 0.3;
    inner.setVias({via});
    // The VIA is chosen by its index in the layer's list, here the only entry.
    ViaEditing::EditorDialog dialog(&inner, 0, &board.project.layers());
    QCOMPARE(dialog.objectName(), QStringLiteral("viaEditorDialog"));
    QCOMPARE(dialog.width(), 510);
    auto *copper = child<QDoubleSpinBox>(&dialog, QStringLiteral("viaEditorCopper"));
    auto *hole = child<QDoubleSpinBox>(&dialog, QStringLiteral("viaEditorDrill"));
    auto *ring = child<QDoubleSpinBox>(&dialog, QStringLiteral("viaEditorRing"));
    auto *status = child<QLabel>(&dialog, QStringLiteral("viaEditorStatus"));
    // A radius of 30 px is a diameter of 60 px, or 0.6 mm; with the 0.3 hole the ring is 0.15. The
    // count of 1 in the status is the VIA itself, as it has no link.
    QCOMPARE(copper->value(), 0.6);
    QCOMPARE(hole->value(), 0.3);
    QCOMPARE(ring->value(), 0.15);
    QCOMPARE(status->text(), QStringLiteral("VIA в связи: 1. Изменения ещё не применены."));

    // A ring of 0.2 sets the copper to hole + 0.4; a new hole keeps the copper and recomputes the ring.
    ring->setValue(0.2);
    // 0.3 + 2 * 0.2 = 0.7. After the hole grows to 0.4, the ring becomes (0.7 - 0.4) / 2 = 0.15.
    QCOMPARE(copper->value(), 0.7);
    QCOMPARE(hole->value(), 0.3);
    hole->setValue(0.4);
    QCOMPARE(copper->value(), 0.7);
    QCOMPARE(ring->value(), 0.15);

    // A hole as large as the copper is refused in red and cannot be applied.
    hole->setValue(0.7);
    QPushButton *apply = okButton(&dialog, "viaEditorButtons");
    QVERIFY(!apply->isEnabled());
    QCOMPARE(status->styleSheet(), QStringLiteral("color: #e04040;"));
    QCOMPARE(status->text(),
             QStringLiteral("Диаметр отверстия должен быть не меньше 0,001 мм и меньше наружной меди."));

    // A typed ring is taken when "Применить" is pressed.
    hole->setValue(0.3);
    // This editor checks each change immediately, so unlike in the stack editor there is no delay
    // to wait for.
    QVERIFY(apply->isEnabled());
    typeInto(ring, QStringLiteral("0.25"));
    apply->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The typed ring is committed by the click and moves the copper, not the hole: 0.3 + 2 * 0.25
    // = 0.8.
    QCOMPARE(dialog.outerCopperDiameter(), 0.8);
    QCOMPARE(dialog.finishedHoleDiameter(), 0.3);
}

void EditorDialogsTest::viaEditorCommandIsOneUndoStep() {
    // Through VIA: the stack editor; its result is one undo step over TOP, BOTTOM and the link.
    EditorBoard board;
    ScriptedPrompts prompts;
    prompts.script = [](QDialog &dialog) {
        // The object name tells which editor the command chose. With the wrong one the script
        // cancels, and the command's false return fails the test.
        if (dialog.objectName() != QLatin1String("throughViaEditor"))
            return int(QDialog::Rejected);
        child<QDoubleSpinBox>(&dialog, QStringLiteral("throughViaDrill"))->setValue(0.35);
        QPushButton *apply = okButton(&dialog, "throughViaButtons");
        // The new hole is validated after a delay, and a click before that would be lost on the
        // disabled button.
        if (!QTest::qWaitFor([apply] { return apply->isEnabled(); }))
            return int(QDialog::Rejected);
        apply->click();
        return dialog.result();
    };
    QVERIFY(ViaCommands::openViaEditor(nullptr, board.editor, 0, QPoint(100, 100), prompts.prompts()));
    QCOMPARE(board.editor.undoStepCount(), 1);
    QCOMPARE(board.link().finished_drill_diameter_mm, 0.35);
    // The edit starts from the VIA on TOP, so the value on BOTTOM shows that the whole link was
    // changed, and after undo() that the whole link was restored.
    QCOMPARE(board.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.35);
    QVERIFY(board.editor.undo());
    QCOMPARE(board.link().finished_drill_diameter_mm, 0.3);
    QCOMPARE(board.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.3);

    // A linked VIA that is no through VIA: the linked editor, placed beside the click; one undo step.
    EditorBoard linked;
    // Without its stack the link is an ordinary one, which makes the command open the other
    // editor. The change is made directly in the project and adds no undo step.
    linked.project.viaLinks().first().through_stack.reset();
    QPoint placed;
    prompts.script = [&placed](QDialog &dialog) {
        if (dialog.objectName() != QLatin1String("viaEditorDialog"))
            return int(QDialog::Rejected);
        // The position is copied inside the script, while the dialog is certain to exist.
        placed = dialog.pos();
        child<QDoubleSpinBox>(&dialog, QStringLiteral("viaEditorDrill"))->setValue(0.4);
        okButton(&dialog, "viaEditorButtons")->click();
        return dialog.result();
    };
    QVERIFY(ViaCommands::openViaEditor(nullptr, linked.editor, 0, QPoint(40, 50), prompts.prompts()));
    // The dialog opens 12 pixels right of and below the click: (40 + 12, 50 + 12).
    QCOMPARE(placed, QPoint(52, 62));
    QCOMPARE(linked.editor.undoStepCount(), 1);
    QCOMPARE(linked.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.4);
    QCOMPARE(linked.link().finished_drill_diameter_mm, 0.4);
    QVERIFY(linked.editor.undo());
    QCOMPARE(linked.layer(QStringLiteral("bottom")).vias().first().drill_diameter_mm, 0.3);

    // An edit that the live check refuses when it is applied is shown in a warning.
    prompts.script = [&linked](QDialog &dialog) {
        child<QDoubleSpinBox>(&dialog, QStringLiteral("viaEditorDrill"))->setValue(0.45);
        okButton(&dialog, "viaEditorButtons")->click();
        // The dialog has already accepted the edit when the lock is set, so the refusal has to
        // come from the command as it applies the result.
        linked.layer(QStringLiteral("bottom")).setLocked(true);
        return dialog.result();
    };
    QVERIFY(!ViaCommands::openViaEditor(nullptr, linked.editor, 0, QPoint(40, 50), prompts.prompts()));
    QCOMPARE(prompts.messages.last(),
             QStringLiteral("Редактор VIA: Связанный слой «BOTTOM» заблокирован. Изменения не применены."));
    // The undo above left no step, and the refused edit must not add one.
    QCOMPARE(linked.editor.undoStepCount(), 0);

    // An uncalibrated layer asks for calibration first; a cancelled dialog changes nothing.
    linked.layer(QStringLiteral("top")).setCalibrationPixels(0.0);
    QVERIFY(!ViaCommands::openViaEditor(nullptr, linked.editor, 0, QPoint(), prompts.prompts()));
    QCOMPARE(prompts.messages.last(), QStringLiteral("CAD size: Calibrate the CAD layer first."));
    // An empty script makes the prompts return Rejected. The first board is used again, since its
    // only edit was undone.
    prompts.script = nullptr;
    QVERIFY(!ViaCommands::openViaEditor(nullptr, board.editor, 0, QPoint(), prompts.prompts()));
    QCOMPARE(board.editor.undoStepCount(), 0);
}

void EditorDialogsTest::viaFieldCommand() {
    EditorBoard board;
    ScriptedPrompts prompts;
    // Draws the five-VIA strip and presses "ОК — вставить"; the dialog checks and accepts.
    const auto drawAndInsert = [](QDialog &dialog) {
        auto *view = dialog.findChild<QGraphicsView *>(QStringLiteral("viaFieldView"));
        // A fixed size, scale and centre keep both corners inside the viewport. At 20 pixels per
        // scene unit the 5.2 by 0.0-to-1.2 strip is 104 pixels wide and 24 high.
        view->resize(600, 600);
        view->setTransform(QTransform::fromScale(20.0, 20.0));
        view->centerOn(QPointF(12.5, 10.5));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(10.0, 10.0)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(15.2, 11.2)));
        child<QPushButton>(&dialog, QStringLiteral("viaFieldInsert"))->click();
        // Pressing the button only starts the check. The dialog accepts by itself once that
        // succeeds, so the result is read after the check has ended, or the script gives up after
        // 20 seconds.
        if (!QTest::qWaitFor([&dialog] { return !static_cast<ViaField::Dialog &>(dialog).isChecking(); }, 20000))
            return int(QDialog::Rejected);
        return dialog.result();
    };
    prompts.script = drawAndInsert;
    // A copy of the list, which later edits of the project leave unchanged, so it serves as the
    // reference for both the undo and the refused insertion.
    const QList<ViaLinking::Link> before = board.project.viaLinks();
    QVERIFY(ViaCommands::openViaField(nullptr, board.editor, QPixmap(), QTransform(), prompts.prompts()));
    // The five VIAs add one link each but share a single undo step, so one undo() removes the
    // whole field.
    QCOMPARE(board.editor.undoStepCount(), 1);
    QCOMPARE(board.project.viaLinks().size(), before.size() + 5);
    QVERIFY(board.editor.undo());
    QCOMPARE(board.project.viaLinks(), before);

    // The project changes between the check and the insertion: the plan is refused with a warning.
    prompts.script = [&board, drawAndInsert](QDialog &dialog) {
        const int result = drawAndInsert(dialog);
        // Locked after the dialog has accepted, so the checked plan no longer matches the project
        // when the command wants to insert it.
        board.layer(QStringLiteral("inner2")).setLocked(true);
        return result;
    };
    QVERIFY(!ViaCommands::openViaField(nullptr, board.editor, QPixmap(), QTransform(), prompts.prompts()));
    QCOMPARE(prompts.messages.last(), QStringLiteral("Поле переходов: Project changed. Reopen and validate the field / "
                                                     "Проект изменился. Повторите проверку поля."));
    QCOMPARE(board.project.viaLinks(), before);

    // Without an editable copper layer the dialog does not open.
    board.layer(QStringLiteral("top")).setLocked(true);
    prompts.script = [](QDialog &) -> int {
        // The QFAIL macro contains a plain return, which does not fit a lambda returning int, so
        // the function behind it is called directly.
        QTest::qFail("no dialog expected", __FILE__, __LINE__);
        return QDialog::Rejected;
    };
    QVERIFY(!ViaCommands::openViaField(nullptr, board.editor, QPixmap(), QTransform(), prompts.prompts()));
    QCOMPARE(prompts.messages.last(),
             QStringLiteral("Поле переходов: Выберите калиброванный синхронизированный CAD-слой меди."));
}

QTEST_MAIN(EditorDialogsTest)
#include "test_vias_editordialogs.moc"
