// The VIA array dialogs and the canvas's VIA array commands, run offscreen: the dialog is answered from a timer
// while it runs modally.

#include "cadcanvas.h"
#include "cadproject.h"
#include "canvasfixture.h"
#include "canvasselection.h"
#include "scripteduserprompts.h"
#include "viapatterndialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace PatternTools;

namespace {

// Assumes the dialog has a standard button box with an Ok button; a missing box would be a null
// dereference here.
QPushButton *okButton(QDialog *dialog) {
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// Found by object name, because the dialogs hold other labels as well. Renaming the label in the
// dialog breaks these tests.
QLabel *previewLabel(QDialog *dialog) {
    return dialog->findChild<QLabel *>(QStringLiteral("viaPatternPreviewLabel"));
}

// Runs `answer` on the modal dialog as soon as it is shown.
void whenDialogShows(std::function<void(QDialog *)> answer) {
    // The zero timer fires once an event loop runs, which here is the dialog's own modal loop. It
    // must therefore be armed before the command that opens the dialog, since that call returns
    // only after the dialog has closed.
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // On failure this leaves only the lambda: the test is marked as failed, but its body goes
        // on.
        QVERIFY(dialog);
        answer(dialog);
    });
}

// A project with one CAD layer, wired to a canvas whose callbacks write into one shared log. The
// canvas holds pointers into the project and the callbacks capture this, so an instance must stay
// where it was built. The project is declared first and thus outlives the canvas.
struct CanvasWithVias {
    CADProject project;
    CADCanvas canvas;
    ScriptedUserPrompts prompts;
    QList<int> reported;
    QList<QString> events;
    QList<EditRecord> records;

    explicit CanvasWithVias(int viaCount) {
        ProjectImage layer = CanvasFixture::cadLayer(QStringLiteral("cad_1"), 1000, 800, 0.1);
        QList<CADVia> vias;
        for (int i = 0; i < viaCount; ++i) {
            // The VIAs stand in a row 20 px apart, starting at (200, 300), so index 4 lies at
            // (280, 300).
            CADVia via = CanvasFixture::via(QStringLiteral("via_%1").arg(i), QPoint(200 + 20 * i, 300), 4.0);
            // A VIA without a valid drill is refused as the source of an array, so each one gets a
            // drill here.
            via.drill_diameter_mm = 0.3;
            vias.append(via);
        }
        layer.setVias(vias);
        // The layer goes into the list before the canvas receives pointers to the list and to its
        // first element; appending later could move that element.
        project.layers().append(layer);
        canvas.setUserPrompts(&prompts);
        canvas.setProjectData(&project.layers(), &project.viaLinks());
        canvas.setPatterns(&project.patterns());
        canvas.setActiveLayer(&project.layers()[0]);
        canvas.setMasterViaCallback([this](ProjectImage *, int index) {
            // Checked inside the callback because the cause holds only while the placement is
            // being reported; afterwards the canvas is back at Edit.
            QCOMPARE(canvas.reportCause(), EditCause::ViaPlacement);
            reported.append(index);
            events.append(QStringLiteral("via"));
        });
        canvas.setSelectionChangedCallback(
            [this](ProjectImage *, const std::optional<ObjectRef> &) { events.append(QStringLiteral("select")); });
        canvas.setLayerModifiedCallback([this](ProjectImage *, const EditRecord &record) {
            events.append(QStringLiteral("modified"));
            records.append(record);
        });
        canvas.setStateChangedCallback([this] { events.append(QStringLiteral("state")); });
        // Tests start with an empty log, whatever the wiring above has reported.
        events.clear();
    }
};

} // namespace

class CanvasViaPatternTest : public QObject {
    Q_OBJECT

private slots:
    void linearDialogDefaults();
    void rectangularDialogLimits();
    void circularDialogCallback();
    void acceptLinearArrayReportsEveryVia();
    void cancelKeepsLastAcceptedSettings();
    void needsSelectedVia();
};

void CanvasViaPatternTest::linearDialogDefaults() {
    LinearViaPatternDialog dialog{LinearViaPatternSettings()};
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Линейный массив VIA"));
    // The label stays empty until updatePreview runs for the first time; the constructor doesn't
    // fill it.
    QCOMPARE(previewLabel(&dialog)->text(), QString());
    dialog.updatePreview();
    const QList<QAbstractSpinBox *> boxes = dialog.findChildren<QAbstractSpinBox *>();
    // One whole-number box for the count and two decimal boxes. They are told apart below by type
    // and creation order, so reordering the fields in the dialog changes what at(0) and at(1)
    // mean.
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(dialog.findChildren<QSpinBox *>().first()->value(), 2);
    QCOMPARE(dialog.findChildren<QDoubleSpinBox *>().at(0)->value(), 2.54);
    QCOMPARE(dialog.findChildren<QDoubleSpinBox *>().at(0)->suffix(), QStringLiteral(" мм"));
    QCOMPARE(dialog.findChildren<QDoubleSpinBox *>().at(1)->value(), 0.0);
    // The count includes the source VIA: 2 in the array means 1 new one.
    QCOMPARE(previewLabel(&dialog)->text(), QStringLiteral("Предпросмотр: будет создано новых VIA: 1"));
    QCOMPARE(previewLabel(&dialog)->styleSheet(), QStringLiteral("color: #75e89b;"));
    QVERIFY(okButton(&dialog)->isEnabled());
    QCOMPARE(okButton(&dialog)->text(), QStringLiteral("Принять"));
}

void CanvasViaPatternTest::rectangularDialogLimits() {
    RectangularViaPatternDialog dialog{RectangularViaPatternSettings()};
    int calls = 0;
    // The callback answers with an error text, and an empty string means the settings are fine.
    dialog.setPreviewCallback([&calls](const RectangularViaPatternSettings &settings) {
        ++calls;
        return settings.columns * settings.rows < 2
                   ? QStringLiteral("The rectangular VIA pattern must contain 2 to 10000 VIA.")
                   : QString();
    });
    QList<QSpinBox *> counts = dialog.findChildren<QSpinBox *>();
    counts.at(0)->setValue(200);
    // Taken after the first change, so that only the step to 200 x 100 = 20000 is measured.
    const int before = calls;
    counts.at(1)->setValue(100);
    QCOMPARE(calls, before); // more than 10000 is refused without rebuilding the preview
    QCOMPARE(previewLabel(&dialog)->text(), QStringLiteral("Ошибка: Допустимо не более 10000 VIA."));
    QCOMPARE(previewLabel(&dialog)->styleSheet(), QStringLiteral("color: #ff6868;"));
    QVERIFY(!okButton(&dialog)->isEnabled());

    // 1 x 1 is within the dialog's own limit, so this time the refusal comes from the callback,
    // and its text is shown behind the dialog's error prefix.
    counts.at(0)->setValue(1);
    counts.at(1)->setValue(1);
    QCOMPARE(previewLabel(&dialog)->text(),
             QStringLiteral("Ошибка: The rectangular VIA pattern must contain 2 to 10000 VIA."));
    // 1 x 3 gives three VIAs, one of them the source, so two are new. A valid value also brings
    // the Ok button back after an error.
    counts.at(1)->setValue(3);
    QCOMPARE(previewLabel(&dialog)->text(), QStringLiteral("Предпросмотр: будет создано новых VIA: 2"));
    QVERIFY(okButton(&dialog)->isEnabled());
    QCOMPARE(dialog.settings().rows, 3);
}

void CanvasViaPatternTest::circularDialogCallback() {
    // Values differ from one another, so swapped fields would show up below; the negative sweep
    // must pass through with its sign. Eight in the circle leave 7 new VIAs.
    CircularViaPatternDialog dialog{CircularViaPatternSettings{8, 1.5, 10.0, -180.0}};
    CircularViaPatternSettings seen;
    dialog.setPreviewCallback([&seen](const CircularViaPatternSettings &settings) {
        seen = settings;
        return QString();
    });
    dialog.updatePreview();
    QCOMPARE(seen.count, 8);
    QCOMPARE(seen.radius, 1.5);
    QCOMPARE(seen.startAngle, 10.0);
    QCOMPARE(seen.sweepAngle, -180.0);
    QCOMPARE(previewLabel(&dialog)->text(), QStringLiteral("Предпросмотр: будет создано новых VIA: 7"));
}

void CanvasViaPatternTest::acceptLinearArrayReportsEveryVia() {
    CanvasWithVias f(10);
    selectByIndex(f.canvas, ObjectKind::Via, 4);
    // Selecting the source writes to the log too, and the test needs only what the command
    // reports.
    f.events.clear();
    // Starts as false, so the check after the command also fails if the dialog never appeared.
    bool untouchedWhileOpen = false;
    whenDialogShows([&](QDialog *dialog) {
        dialog->findChildren<QSpinBox *>().first()->setValue(5);
        dialog->findChildren<QDoubleSpinBox *>().first()->setValue(1.0);
        // The preview changes nothing in the project while the dialog runs.
        untouchedWhileOpen = f.project.layers().first().vias().size() == 10 && f.events.isEmpty();
        okButton(dialog)->click();
    });
    QVERIFY(f.canvas.startLinearViaPattern());
    QVERIFY(untouchedWhileOpen);
    const QList<CADVia> &vias = f.project.layers().first().vias();
    // 10 + 4 new ones. At 10 px per step they land at x = 290, 300, 310 and 320, and two of these
    // places are already taken by VIAs 5 and 6; the new ones are added all the same.
    QCOMPARE(vias.size(), 14);
    // Indexes 0 to 9 were in use, so the new VIAs are appended as 10 to 13 and reported in that
    // order. The last one ends up selected.
    QCOMPARE(f.reported, (QList<int>{10, 11, 12, 13}));
    QCOMPARE(f.canvas.selectedObjectKind(), ObjectKind::Via);
    QCOMPARE(f.canvas.selectedObjectIndex(), 13);
    QCOMPARE(f.canvas.selectedTraceIndex(), -1);
    QCOMPARE(f.canvas.reportCause(), EditCause::Edit);
    // One report names the four VIAs the array placed.
    QCOMPARE(f.records.size(), 1);
    QCOMPARE(f.records.first().cause, EditCause::ViaPlacement);
    const QList<ObjectRef> &added = f.records.first().added;
    // Counts VIA entries only, because the record can name objects of other kinds as well.
    QCOMPARE(
        std::count_if(added.cbegin(), added.cend(), [](const ObjectRef &ref) { return ref.kind == ObjectKind::Via; }),
        4);
    QVERIFY(f.records.first().touches(ObjectKind::Pattern));
    // The VIAs are reported first, then selection, layer modified and state changed.
    QCOMPARE(f.events.mid(0, 4), (QList<QString>(4, QStringLiteral("via"))));
    QCOMPARE(f.events.mid(4, 3),
             (QList<QString>{QStringLiteral("select"), QStringLiteral("modified"), QStringLiteral("state")}));
    // Source at (280, 300): the new VIAs follow at 10 px.
    QCOMPARE(vias.at(13).center, QPoint(320, 300));
    QCOMPARE(f.project.patterns().size(), 1);
    QCOMPARE(f.canvas.linearViaPatternSettings().count, 5);
    // A single undo takes back all four VIAs, so the array counts as one step.
    QVERIFY(f.canvas.undo());
    QCOMPARE(f.project.layers().first().vias().size(), 10);
}

void CanvasViaPatternTest::cancelKeepsLastAcceptedSettings() {
    CanvasWithVias f(2);
    selectByIndex(f.canvas, ObjectKind::Via, 0);
    whenDialogShows([](QDialog *dialog) {
        dialog->findChildren<QSpinBox *>().first()->setValue(3);
        okButton(dialog)->click();
    });
    QVERIFY(f.canvas.startCircularViaPattern());
    // Chooses the source again, since an accepted array may leave one of its new VIAs selected.
    selectByIndex(f.canvas, ObjectKind::Via, 0);
    int shownCount = 0;
    whenDialogShows([&shownCount](QDialog *dialog) {
        // Read before the value is changed, so it captures what the dialog opened with.
        shownCount = dialog->findChildren<QSpinBox *>().first()->value();
        dialog->findChildren<QSpinBox *>().first()->setValue(9);
        dialog->reject();
    });
    QVERIFY(!f.canvas.startCircularViaPattern());
    QCOMPARE(shownCount, 3);
    QCOMPARE(f.canvas.circularViaPatternSettings().count, 3);
    // Cancelling must also end the preview, or the canvas would go on showing an array that was
    // never placed.
    QVERIFY(!isViaPatternPreviewActive(f.canvas.circularViaPatternPreview()));
    // Two original VIAs plus two from the accepted array of 3; the cancelled run adds neither VIAs
    // nor an undo step.
    QCOMPARE(f.project.layers().first().vias().size(), 4);
    QCOMPARE(f.canvas.layerEditor().undoStepCount(), 1);

    // The next opening shows what was last accepted, not the cancelled values.
    whenDialogShows([&shownCount](QDialog *dialog) {
        shownCount = dialog->findChildren<QSpinBox *>().first()->value();
        dialog->reject();
    });
    // The result is ignored because this run is cancelled as well and only the opening value
    // matters.
    f.canvas.startCircularViaPattern();
    QCOMPARE(shownCount, 3);
}

void CanvasViaPatternTest::needsSelectedVia() {
    CanvasWithVias f(2);
    selectByIndex(f.canvas, std::nullopt, -1);
    // No dialog answer is armed here, as the command must give up with a message before it opens
    // one; a dialog would wait for input that never comes.
    QVERIFY(!f.canvas.startRectangularViaPattern());
    QCOMPARE(f.prompts.prompts().size(), 1);
    QCOMPARE(f.prompts.prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(f.prompts.prompts().first().title, QStringLiteral("Прямоугольный массив VIA"));
    QCOMPARE(f.prompts.prompts().first().text,
             QStringLiteral("Сначала выберите исходную VIA на редактируемом CAD-слое."));

    // A source whose drill is missing: the begin refuses before a dialog opens.
    QList<CADVia> vias = f.project.layers().first().vias();
    // Changes a copy and writes it back through the setter. The canvas keeps pointing at the same
    // layer object.
    vias[1].drill_diameter_mm = 0.0;
    f.project.layers()[0].setVias(vias);
    selectByIndex(f.canvas, ObjectKind::Via, 1);
    QVERIFY(!f.canvas.startLinearViaPattern());
    // An unusable source gives a warning, whereas a missing selection above gave only an
    // information message.
    QCOMPARE(f.prompts.prompts().last().kind, QStringLiteral("warning"));
    QCOMPARE(f.prompts.prompts().last().text,
             QStringLiteral("The source VIA must have valid copper and drill diameters."));
}

QTEST_MAIN(CanvasViaPatternTest)
#include "test_canvas_viapatterns.moc"
