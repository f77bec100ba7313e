/*
 * Drives the silkscreen editor command through a real main window and checks what it leaves in the
 * project: a refusal prompt, a new or reused layer, or no change. The tests build a small project
 * with board() and open it with useProject(); those that reach the editor queue a callback with
 * onNextModal() and then call openSilkscreenEditor(), which returns only when the editor closes.
 * The callback therefore has to be queued first and has to end the dialog itself. Results come
 * back through captured locals and through the context's project, session and canvas.
 */
#include "mainwindowfixture.h"
#include "modaldialogs.h"
#include "projectfilefixtures.h"
#include "workercopywatch.h"

#include "interfacetextwalk.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadlayereditor.h"
#include "phrasepairs.h"
#include "projectworkspace.h"
#include "silkscreencommand.h"
#include "silkscreentext.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace ProjectFileFixtures;

namespace {

// The editor itself is recorded as a "dialog" prompt; no message besides it.
bool noMessages(const ScriptedUserPrompts &prompts) {
    // An empty list passes too, so a true result does not show that the editor opened; the callers
    // check the editor's effect separately.
    for (const ScriptedUserPrompts::Prompt &prompt : prompts.prompts()) {
        if (prompt.kind != QLatin1String("dialog"))
            return false;
    }
    return true;
}

// The id doubles as the name, and the last argument becomes the processing source, which ties the
// drawing to its photo. Size and calibration repeat those of crop(), so the two line up until a
// test changes one of them. Inside the body the parameter hides the function of the same name.
ProjectImage cadLayer(const QString &id, const QString &type, const QString &side, const QString &crop) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setProcessingSourceLayerId(crop);
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setImageWidth(801);
    layer.setImageHeight(601);
    // 1000 pixels over 100 mm give 10 pixels per millimetre, so the 801 x 601 image spans about 80
    // x 60 mm.
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(100.0);
    return layer;
}

ProjectImage crop(const QString &id) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CROP"));
    // The PNG is made at the size the next two setters record, so the stored picture and the
    // layer's stated size agree.
    layer.setImageData(pngBytes(Qt::darkGreen, QSize(801, 601)));
    layer.setImageWidth(801);
    layer.setImageHeight(601);
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(100.0);
    return layer;
}

// A Crop with the TOP copper drawn over it, and a second Crop with its own TOP copper.
CADProject board() {
    CADProject project;
    // Five layers, none of them a Board Outline. The tests count on both: 6 layers after a first
    // run, 5 after a cancel, and a status text that asks for the outline.
    project.layers() = {
        crop(QStringLiteral("crop")), crop(QStringLiteral("crop2")),
        cadLayer(QStringLiteral("cad_top"), QStringLiteral("COPPER"), QStringLiteral("TOP"), QStringLiteral("crop")),
        cadLayer(QStringLiteral("cad_inner"), QStringLiteral("COPPER"), QStringLiteral("INNER"),
                 QStringLiteral("crop")),
        cadLayer(QStringLiteral("cad_top2"), QStringLiteral("COPPER"), QStringLiteral("TOP"), QStringLiteral("crop2"))};
    return project;
}

// Places one text with the mouse and accepts the editor.
void placeTextAndAccept(QDialog *editor, const QString &text) {
    // The widgets are found by object name, so these names must match the ones the editor gives
    // them.
    editor->findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(text);
    editor->findChild<QPushButton *>(QStringLiteral("silkPlaceText"))->click();
    auto *view = editor->findChild<QGraphicsView *>(QStringLiteral("silkView"));
    // mapFromScene() turns the scene point into viewport pixels, so the click lands on (200, 200)
    // of the drawing, to the nearest pixel, whatever the view's scale or turn.
    const QPoint at = view->mapFromScene(QPointF(200, 200));
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // Ends the exec() that the dialog handler is running, so that openSilkscreenEditor() can
    // finish and return to the test.
    editor->accept();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and around each row of a
// data-driven one, so no window, project or prompt list is carried from one row to the next.
class TestAppSilkscreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Without the reset, the next init() would construct its fixture before the assignment
    // destroyed the old one, and two windows would exist for a while.
    void cleanup() { m_fixture.reset(); }
    void refusals_data();
    void refusals();
    void firstRunCreatesTheLayerAndSecondRunReusesIt();
    void cancelAddsNoLayer();
    void textStandsSquareToTheLevelledBoard();
    void openingsGetPathsOfTheirOwn();
    void textsInOneLanguage_data();
    void textsInOneLanguage();

private:
    // This accessor and the next one dereference the fixture, so they may be used only between
    // init() and cleanup().
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    void useProject(const CADProject &project, const QString &active);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppSilkscreen::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // The editor runs for real; the tests drive it from a timer.
    m_fixture->prompts.setDialogHandler([](QDialog &dialog) { return dialog.exec(); });
}

// Opens the project in the built window and makes one layer active; an empty name skips the
// switch. Prompts and status text left by the opening are cleared last, so that what a test reads
// afterwards comes from its own actions. QVERIFY returns from this helper only: after a failed
// switch the test is marked as failed, but its body goes on.
void TestAppSilkscreen::useProject(const CADProject &project, const QString &active) {
    beginProjectSession(context(), QString(), project);
    ProjectWorkspace::refreshProjectTree(context());
    if (!active.isEmpty())
        QVERIFY(switchActiveLayerById(context(), active, true));
    prompts().clearPrompts();
    context().window->statusBar()->clearMessage();
}

// Each row gives the active layer, a change that refusals() makes to the board, and the expected
// prompt kind and text. A setup word without a branch in refusals() leaves the board unchanged, so
// a new word needs one there. The texts stand here in Russian and are translated before the
// comparison.
void TestAppSilkscreen::refusals_data() {
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString chooseLayer = QStringLiteral("Выберите медный слой TOP/BOTTOM или слой шелкографии.");
    const QString calibrated = QStringLiteral("Выберите откалиброванный медный слой TOP или BOTTOM.");
    const QString another = QStringLiteral("Для этой стороны найден другой или дополнительный слой шелкографии. "
                                           "Оставьте один слой на том же Crop, что и медь.");
    const QString misaligned =
        QStringLiteral("Существующая шелкография имеет другое совмещение. Выберите её исходный медный слой.");
    // The empty name makes useProject() skip the switch, so the command runs without a layer
    // having been chosen.
    QTest::newRow("no active layer") << ""
                                     << ""
                                     << "information" << chooseLayer;
    QTest::newRow("a Crop") << "crop"
                            << ""
                            << "information" << chooseLayer;
    // The layer is copper but on neither outer side, so it gets the text about calibrated TOP or
    // BOTTOM copper, not the one about choosing a layer.
    QTest::newRow("inner copper") << "cad_inner"
                                  << ""
                                  << "information" << calibrated;
    QTest::newRow("uncalibrated copper") << "cad_top"
                                         << "uncalibrated"
                                         << "information" << calibrated;
    // Here the silkscreen is the active layer. Its Crop, crop3, is added by the setup and carries
    // no copper that could serve as its partner.
    QTest::newRow("silkscreen without copper on its Crop") << "silk"
                                                           << "silkOnCrop3"
                                                           << "information" << calibrated;
    // The side matches, but the silkscreen belongs to crop2 while the active copper lies on crop.
    QTest::newRow("silkscreen on another Crop") << "cad_top"
                                                << "silkOnCrop2"
                                                << "warning" << another;
    QTest::newRow("two silkscreens on one Crop") << "cad_top"
                                                 << "twoSilks"
                                                 << "warning" << another;
    QTest::newRow("locked silkscreen") << "cad_top"
                                       << "locked"
                                       << "information" << QStringLiteral("Сначала разблокируйте слой шелкографии.");
    QTest::newRow("other alignment") << "cad_top"
                                     << "misaligned"
                                     << "warning" << misaligned;
}

void TestAppSilkscreen::refusals() {
    QFETCH(QString, active);
    QFETCH(QString, setup);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    CADProject project = board();
    // Starts out matching cad_top in side, Crop and size. The setups below spoil one thing each,
    // and the layer joins the project only in the branches that append it.
    ProjectImage silk =
        cadLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), QStringLiteral("crop"));
    // A calibration length of 0 pixels gives no pixels per millimetre, which is what makes the
    // copper uncalibrated.
    if (setup == QLatin1String("uncalibrated"))
        project.findLayer(QStringLiteral("cad_top"))->setCalibrationPixels(0.0);
    if (setup == QLatin1String("silkOnCrop3")) {
        project.layers().append(crop(QStringLiteral("crop3")));
        silk.setProcessingSourceLayerId(QStringLiteral("crop3"));
        project.layers().append(silk);
    }
    if (setup == QLatin1String("silkOnCrop2")) {
        silk.setProcessingSourceLayerId(QStringLiteral("crop2"));
        project.layers().append(silk);
    }
    if (setup == QLatin1String("twoSilks")) {
        project.layers().append(silk);
        // append() stored a copy, so the new id goes to the second layer only and the first one
        // stays "silk".
        silk.setId(QStringLiteral("silk2"));
        project.layers().append(silk);
    }
    if (setup == QLatin1String("locked")) {
        silk.setLocked(true);
        project.layers().append(silk);
    }
    if (setup == QLatin1String("misaligned")) {
        // 700 pixels against the copper's 801: the same side and Crop, but the two images no
        // longer cover each other.
        silk.setImageWidth(700);
        project.layers().append(silk);
    }
    useProject(project, active);
    // Both counts are read after the project is opened, so the comparisons at the end show what
    // the refused command alone did.
    const qsizetype layers = context().project->layers().size();
    const quint64 changes = context().session->changeCount;
    // The refusal has to come before the editor: no dialog may need rejecting, and the single
    // prompt checked next is the whole answer.
    QCOMPARE(rejectedDialogsDuring([&] { openSilkscreenEditor(context()); }), 0);
    QCOMPARE(prompts().prompts().size(), qsizetype(1));
    QCOMPARE(prompts().prompts().first().kind, kind);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Silkscreen")); // the interface starts in English
    QCOMPARE(prompts().prompts().first().text, Localization::interfaceText(text));
    // Guards the comparison above: if a translation were missing and the lookup gave back its
    // input, the prompt would still match, but in Russian.
    QVERIFY(prompts().prompts().first().text != text);
    QCOMPARE(context().project->layers().size(), layers);
    QCOMPARE(context().session->changeCount, changes);
}

// Three runs on one project: from the copper without a silkscreen, from the copper with one, and
// from the silkscreen itself. The layer count goes from 5 to 6 once and stays there, while the
// traces go 3, 5, back to 3 by undo, and 5 again.
void TestAppSilkscreen::firstRunCreatesTheLayerAndSecondRunReusesIt() {
    useProject(board(), QStringLiteral("cad_top"));
    const quint64 changes = context().session->changeCount;
    QString title;
    // The title is only copied here and compared after the editor has closed. A failed QCOMPARE
    // inside the callback would return before accept() and leave the command waiting in the open
    // editor.
    onNextModal([&title](QDialog *editor) {
        title = editor->windowTitle();
        placeTextAndAccept(editor, QStringLiteral("u1"));
    });
    openSilkscreenEditor(context());
    QVERIFY(noMessages(prompts()));
    QCOMPARE(title, QStringLiteral("Silkscreen TOP — text and component outlines")); // the interface starts in English
    QCOMPARE(context().project->layers().size(), qsizetype(6));
    // This refers into the project's layer list and holds only while no layer is added or removed,
    // so later steps look the layer up by a copied id.
    const ProjectImage &created = context().project->layers().last();
    QCOMPARE(created.name(), QStringLiteral("CAD — Top Silkscreen"));
    QVERIFY(created.id().startsWith(QStringLiteral("cad_silk_")));
    QCOMPARE(created.color(), QStringLiteral("#ffffff"));
    QCOMPARE(created.gerberLayerType(), QStringLiteral("SILKSCREEN"));
    QCOMPARE(created.gerberLayerSide(), QStringLiteral("TOP"));
    QCOMPARE(created.processingSourceLayerId(), QStringLiteral("crop"));
    // The text typed as u1 is drawn with capitals: one trace for U and two for 1.
    QCOMPARE(created.traces().size(), qsizetype(1 + 2)); // U and 1
    // The first trace carries a marker with the text's record, from which the strokes can be read
    // back as one text.
    QVERIFY(Silkscreen::parseTextMarker(created.traces().first()));
    QCOMPARE(context().activeImageId(), created.id());
    // Addresses are compared, not contents: the canvas has to work on the project's own layer,
    // because edits to a copy would not reach the project.
    QCOMPARE(std::as_const(*context().canvas).activeLayer(), &created);
    QVERIFY(context().session->changeCount > changes);
    QCOMPARE(context().window->statusBar()->currentMessage(),
             QStringLiteral("Silkscreen updated. Save the project and refresh the Gerber output."));
    // The strokes are one undo step of the layer.
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), qsizetype(1));
    const QString id = created.id();

    // The second run, from the copper layer, finds the layer and edits it.
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_top"), true));
    // Starts at -1, so that a callback that never ran cannot be mistaken for an empty list.
    int objects = -1;
    onNextModal([&objects](QDialog *editor) {
        objects = editor->findChild<QListWidget *>(QStringLiteral("silkObjects"))->count();
        placeTextAndAccept(editor, QStringLiteral("c2"));
    });
    openSilkscreenEditor(context());
    QVERIFY(noMessages(prompts()));
    // One object, not three: the strokes of the first text are listed as a single text.
    QCOMPARE(objects, 1);
    QCOMPARE(context().project->layers().size(), qsizetype(6));
    const ProjectImage *silk = context().project->findLayer(id);
    QVERIFY(silk);
    // The three traces of the first text are kept and c2 adds two.
    QCOMPARE(silk->traces().size(), qsizetype(3 + 2));
    QCOMPARE(context().activeImageId(), id);
    // One step, not two: the step of the first run no longer counts after the layer was left for
    // the copper and entered again.
    QCOMPARE(context().canvas->layerEditor().undoStepCount(), qsizetype(1));
    // Takes back the second run only, from 5 traces to 3. The pointer silk still holds, since the
    // layer list has not changed.
    QVERIFY(context().canvas->layerEditor().undo());
    QCOMPARE(silk->traces().size(), qsizetype(3));

    // From the silkscreen layer itself: its copper is found on the same Crop.
    onNextModal([](QDialog *editor) { placeTextAndAccept(editor, QStringLiteral("x")); });
    openSilkscreenEditor(context());
    QVERIFY(noMessages(prompts()));
    QCOMPARE(context().project->layers().size(), qsizetype(6));
    // Counted from the 3 traces that the undo left; x adds two strokes.
    QCOMPARE(context().project->findLayer(id)->traces().size(), qsizetype(3 + 2));
}

void TestAppSilkscreen::cancelAddsNoLayer() {
    useProject(board(), QStringLiteral("cad_top"));
    const quint64 changes = context().session->changeCount;
    // The openings are collected in the background while the editor is open; the board has no Board Outline, so
    // the mapping's reason arrives in the status line.
    bool arrived = false;
    // Holds a copy of the label's text, because the label belongs to the editor and cannot be
    // relied on after the command returns.
    QString after;
    onNextModal([&arrived, &after](QDialog *editor) {
        auto *status = editor->findChild<QLabel *>(QStringLiteral("silkStatus"));
        // The wait turns the event loop inside the open editor, so the background result can be
        // delivered. It ends when the text no longer says "not loaded", or after 60 seconds, and
        // then arrived stays false.
        arrived = QTest::qWaitFor([status] { return !status->text().contains(QStringLiteral("not loaded")); }, 60000);
        after = status->text();
        // Reached after a timed-out wait as well, so the test fails on arrived and does not hang
        // in exec().
        editor->reject();
    });
    openSilkscreenEditor(context());
    QVERIFY(arrived);
    // Only the start and the end of the status text are fixed; whatever stands between them is
    // left open.
    QVERIFY2(after.startsWith(QStringLiteral("Silkscreen: 0 objects. Clearance not checked: ")), qPrintable(after));
    QVERIFY(after.endsWith(QStringLiteral("Create one Board Outline CAD layer before Gerber generation.")));
    QCOMPARE(context().project->layers().size(), qsizetype(5));
    QCOMPARE(context().session->changeCount, changes);
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_top"));
    QVERIFY(noMessages(prompts()));
}

void TestAppSilkscreen::textStandsSquareToTheLevelledBoard() {
    // The Crop and its copper turned by 1.5 degrees to level the board on screen: the editor shows the board level,
    // and a text placed at 0 degrees is stored turned back, so that it stands square to the board in the files.
    CADProject project = board();
    // The Crop and its copper get the same turn, so they stay aligned with each other; crop2 and
    // its copper stay at 0.
    for (const char *id : {"crop", "cad_top"})
        project.findLayer(QString::fromLatin1(id))->setCanvasFineRotationDegrees(1.5);
    useProject(project, QStringLiteral("cad_top"));
    double viewTurn = 0.0;
    onNextModal([&viewTurn](QDialog *editor) {
        const QTransform view = editor->findChild<QGraphicsView *>(QStringLiteral("silkView"))->transform();
        // With equal scale s on both axes, m11 is s·cos(a) and m12 is s·sin(a), so the scale drops
        // out of atan2 and the turn of 1.5 degrees remains.
        viewTurn = std::atan2(view.m12(), view.m11()) * 180.0 / M_PI;
        placeTextAndAccept(editor, QStringLiteral("u1"));
    });
    openSilkscreenEditor(context());
    QVERIFY(std::abs(viewTurn - 1.5) < 1e-9);
    const std::optional<Silkscreen::TextRecord> text =
        Silkscreen::parseTextMarker(context().project->layers().last().traces().first());
    QVERIFY(text);
    // Placed at 0 on a board turned by 1.5 degrees, the text is stored at 0 - 1.5 = -1.5.
    QVERIFY2(std::abs(text->angle + 1.5) < 1e-9, qPrintable(QString::number(text->angle)));

    // Opened again, the text reads 0 degrees to the board.
    double shown = -1.0;
    onNextModal([&shown](QDialog *editor) {
        // Selecting the row loads the text into the fields. The rotation box then shows the stored
        // angle plus the board's turn, -1.5 + 1.5 = 0.
        editor->findChild<QListWidget *>(QStringLiteral("silkObjects"))->setCurrentRow(0);
        shown = editor->findChild<QDoubleSpinBox *>(QStringLiteral("silkRotation"))->value();
        editor->reject();
    });
    openSilkscreenEditor(context());
    QVERIFY2(std::abs(shown) < 1e-9, qPrintable(QString::number(shown)));
}

void TestAppSilkscreen::openingsGetPathsOfTheirOwn() {
    // The mask openings are collected from a copy while the editor and the window paint the project.
    CADProject project = board();
    project.findLayer(QStringLiteral("cad_top"))
        ->setCopperAreas({WorkerCopyWatch::probedArea(QStringLiteral("probe"), QPoint(0, 0), QPoint(40, 40))});
    useProject(project, QStringLiteral("cad_top"));
    // Set up before the editor opens, because the copy is made while it is open. The two names
    // must be those of the layer and the area prepared above.
    WorkerCopyWatch watch(QStringLiteral("cad_top"), QStringLiteral("probe"));
    bool arrived = false;
    onNextModal([&arrived](QDialog *editor) {
        auto *status = editor->findChild<QLabel *>(QStringLiteral("silkStatus"));
        arrived = QTest::qWaitFor([status] { return !status->text().contains(QStringLiteral("not loaded")); }, 60000);
        editor->reject();
    });
    openSilkscreenEditor(context());
    QVERIFY(arrived);
    // Asked only after the status has changed, when the collection has reported back. The
    // project's own area is handed in as the one the copy must not share paths with.
    QVERIFY(watch.sawPathsOfItsOwn(context().project->findLayer(QStringLiteral("cad_top"))->copperAreas().first()));
}

void TestAppSilkscreen::textsInOneLanguage_data() {
    // The first column is the value written to the settings, the second the constant that the text
    // walk checks against; both must name the same language.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("language");
    QTest::newRow("english") << QStringLiteral("en") << kLanguageEnglish;
    QTest::newRow("russian") << QStringLiteral("ru") << kLanguageRussian;
}

// The editor walked text by text in the language the program runs in: at first, while placing, after a refused
// text, a placed one, an unavailable trim and the component bodies.
void TestAppSilkscreen::textsInOneLanguage() {
    QFETCH(QString, stored);
    QFETCH(int, language);
    // Replaces the fixture that init() has already built: the language is stored before build(),
    // so that the window comes up in it.
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->setSetting(QStringLiteral("ui/language"), stored);
    m_fixture->build();
    // The new fixture has a prompt object of its own, so the handler set in init() has to be given
    // again.
    m_fixture->prompts.setDialogHandler([](QDialog &dialog) { return dialog.exec(); });
    CADProject project = board();
    // Gives the component button something to outline: a body of 3 x 2 mm at (30, 30) mm, well
    // inside the board of about 80 x 60 mm.
    ComponentLibrary::ComponentInstance part;
    part.id = QStringLiteral("c1");
    part.reference_designator = QStringLiteral("R7");
    part.layer_id = QStringLiteral("cad_top");
    part.position_mm = QPointF(30, 30);
    part.definition_snapshot.footprint.body_size_mm = QSizeF(3, 2);
    project.componentInstances() = {part};
    useProject(project, QStringLiteral("cad_top"));
    // Texts the user typed are shown as they are.
    const QStringList names{QStringLiteral("U1"), QStringLiteral("A,B"), QStringLiteral("R7"), QStringLiteral("TOP")};
    QStringList foreign;
    onNextModal([&](QDialog *editor) {
        // Foreign texts are gathered and not checked on the spot, so the editor is walked to its
        // end and closed, and one run reports them all.
        const auto walk = [&] {
            foreign += InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(editor), language, names);
        };
        walk();
        editor->findChild<QPushButton *>(QStringLiteral("silkClip"))->click();
        walk();
        editor->findChild<QPushButton *>(QStringLiteral("silkPlaceText"))->click();
        walk();
        editor->findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(QStringLiteral("A,B"));
        auto *view = editor->findChild<QGraphicsView *>(QStringLiteral("silkView"));
        QTest::mouseMove(view->viewport(), view->mapFromScene(QPointF(100, 100)));
        walk();
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->mapFromScene(QPointF(100, 100)));
        walk();
        editor->findChild<QLineEdit *>(QStringLiteral("silkText"))->setText(QStringLiteral("U1"));
        editor->findChild<QPushButton *>(QStringLiteral("silkComponents"))->click();
        walk();
        editor->findChild<QPushButton *>(QStringLiteral("silkUpdateText"))->click();
        walk();
        editor->reject();
    });
    openSilkscreenEditor(context());
    // Printed before the count is compared, because the number alone would not tell which texts
    // were wrong.
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
}

QTEST_MAIN(TestAppSilkscreen)
#include "test_app_silkscreen.moc"
