#include "interfacetextwalk.h"
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "builtinfootprints.h"
#include "cadcanvas.h"
#include "catalogfile.h"
#include "footprinteditordialog.h"
#include "languagesettings.h"
#include "librarypanel.h"
#include "mainwindowcontext.h"
#include "uitextcatalog.h"

#include <QActionGroup>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace ProjectFileFixtures;

// The Component Library dock in the main window: the background load from the library commands, the footprint
// editor asked for before the load, and placements started from the dock and from the SMD presets.
class TestAppComponentLibrary : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void openLibraryLoadsOnce();
    void footprintEditorAfterTheLoad();
    void placementsStartOnTheCadLayer();
    void refusalsShowTheCanvasText();
    void detailsWidenTheDock();
    void languageReachesTheDock();
    void dockTextsInOneLanguage_data();
    void dockTextsInOneLanguage();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ComponentLibrary::Panel &panel() { return *context().componentLibrary.panel; }
    template <typename T> T *child(const char *name) { return panel().findChild<T *>(QString::fromLatin1(name)); }
    QString status() { return context().window->statusBar()->currentMessage(); }
    QString libraryRoot() const { return m_fixture->dir.filePath(QStringLiteral("library")); }
    void loadLibrary();
    // A board whose CAD layer has its own picture and a scale, active on the canvas for editing.
    void openCalibratedCadLayer();
    QAction *presetAction(const QString &code);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppComponentLibrary::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
}

void TestAppComponentLibrary::loadLibrary() {
    context().actions.openLibrary->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(context().componentLibrary.catalogLoaded, 60000);
}

void TestAppComponentLibrary::openCalibratedCadLayer() {
    CADProject project = board(QStringLiteral("4711"));
    ProjectImage &layer = project.layers()[0];
    layer.setImageData(pngBytes(Qt::darkGreen, QSize(200, 100)));
    layer.setImageFormat(QStringLiteral("png"));
    layer.setCalibrationPixels(10.0);
    layer.setCalibrationMillimeters(1.0);
    beginProjectSession(context(), QString(), project);
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_top"), true));
    QVERIFY(context().canvas->activeLayer());
    QVERIFY(!context().canvas->isShowingOriginal());
}

QAction *TestAppComponentLibrary::presetAction(const QString &code) {
    for (QAction *action : std::as_const(context().actions.footprintPresets))
        if (action->property("smdPresetCode").toString() == code)
            return action;
    return nullptr;
}

void TestAppComponentLibrary::openLibraryLoadsOnce() {
    ComponentLibraryState &library = context().componentLibrary;
    QVERIFY(context().componentLibraryDock->isHidden());
    QCOMPARE(library.libraryRoot, QDir::cleanPath(libraryRoot()));
    QSignalSpy starts(library.loadWatcher, &QFutureWatcherBase::started);
    context().actions.openLibrary->trigger();
    QVERIFY(!context().componentLibraryDock->isHidden());
    QVERIFY(library.catalogLoading);
    QVERIFY(panel().isLoading());
    context().actions.openFootprintLibrary->trigger(); // while loading: only the dock
    QCOMPARE(child<QTabWidget>("componentLibraryResultTabs")->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(library.catalogLoaded, 60000);
    QCOMPARE(starts.size(), 1);
    QVERIFY(!library.catalogLoading);
    QVERIFY(!panel().isLoading());
    QCOMPARE(library.module.status(), 1);
    QCOMPARE(panel().catalog(), library.catalog);
    QCOMPARE(panel().catalog().footprints, ComponentLibrary::builtinFootprints());
    ComponentLibrary::ComponentCatalog stored;
    QVERIFY(ComponentLibrary::readCatalogFile(libraryRoot(), stored));
    QCOMPARE(stored, library.catalog);
    // No factory packs ship beside the test: the dock says so.
    QVERIFY2(panel().storageWarning().startsWith(QStringLiteral("No bundled component catalogs found in ")),
             qPrintable(panel().storageWarning()));

    // Loaded once per run: later commands only report the module's status, which is fine.
    context().actions.openLibrary->trigger();
    QCOMPARE(starts.size(), 1);
    QVERIFY(m_fixture->prompts.prompts().isEmpty());
    QCOMPARE(child<QTabWidget>("componentLibraryResultTabs")->currentIndex(), 0);
}

void TestAppComponentLibrary::footprintEditorAfterTheLoad() {
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto *dialog = dynamic_cast<FootprintGenerator::EditorDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    poll.start(10);
    context().actions.footprintEditor->trigger();
    QVERIFY(!opened);
    QVERIFY(context().componentLibrary.footprintEditorPending);
    QTRY_VERIFY_WITH_TIMEOUT(opened, 60000);
    QVERIFY(!context().componentLibrary.footprintEditorPending);
    // Once loaded the editor opens at once.
    opened = false;
    context().actions.footprintEditor->trigger();
    QVERIFY(opened);
}

void TestAppComponentLibrary::placementsStartOnTheCadLayer() {
    loadLibrary();
    openCalibratedCadLayer();
    CADCanvas *canvas = context().canvas;
    auto *bar = child<QWidget>("componentLibraryPlacementBar");
    QVERIFY(bar->isHidden());

    // A component from the dock, with the project's next reference for its type.
    panel().showComponentBrowser();
    child<QPushButton>("componentLibraryPlaceComponent")->click();
    QVERIFY(canvas->placement().isActive());
    QCOMPARE(canvas->placement().draft()->reference_designator, QStringLiteral("Q1"));
    QCOMPARE(canvas->placement().draft()->layer_id, QStringLiteral("cad_top"));
    QCOMPARE(canvas->placement().draft()->definition_snapshot.footprint, ComponentLibrary::sot23Footprint());
    QVERIFY(!bar->isHidden());
    QVERIFY(panel().isPlacementActive());
    QCOMPARE(status(), QStringLiteral("Place: click to fix. Move: hold the left mouse button, drag, and release."));
    child<QPushButton>("componentLibraryRotatePlacement")->click();
    QCOMPARE(child<QDoubleSpinBox>("componentPlacementRotationAngle")->value(), 90.0);
    // Accept waits for a fixed position; the canvas says so.
    panel().setPlacementActive(true, true);
    child<QPushButton>("componentLibraryAcceptPlacement")->click();
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("Component placement"));
    QCOMPARE(m_fixture->prompts.prompts().first().text,
             QStringLiteral("Fix the component position on the CAD layer first."));
    child<QPushButton>("componentLibraryCancelPlacement")->click();
    QVERIFY(!canvas->placement().isActive());
    QVERIFY(bar->isHidden());
    QCOMPARE(status(), QStringLiteral("Component placement cancelled; project data was not changed."));

    // A bare footprint from the dock's footprint list.
    panel().showFootprintBrowser();
    panel().openSelectedLibrary();
    QListView *footprints = child<QListView>("componentLibraryFootprintList");
    footprints->setCurrentIndex(footprints->model()->index(0, 0));
    const QString footprintId = footprints->currentIndex().data(Qt::UserRole).toString();
    child<QPushButton>("componentLibraryPlaceComponent")->click();
    QVERIFY(canvas->isPlacingFootprintOnly());
    QCOMPARE(canvas->placement().draft()->reference_designator, QStringLiteral("REF**"));
    QCOMPARE(canvas->placement().draft()->definition_snapshot.component.id,
             QStringLiteral("component.unassigned_footprint.") + footprintId);
    QCOMPARE(status(), QStringLiteral("Place footprint: click to fix its position."));
    canvas->cancelComponentPlacement();

    // An "Add footprint" preset: placed, remembered, named by the repeat action.
    QAction *preset = presetAction(QStringLiteral("capacitor_1206"));
    QVERIFY(preset && preset->isEnabled());
    preset->trigger();
    QVERIFY(canvas->isPlacingFootprintOnly());
    QCOMPARE(canvas->placement().draft()->definition_snapshot.footprint, ComponentLibrary::chip1206Footprint());
    QCOMPARE(context().rememberedFootprintPresetId, QStringLiteral("capacitor_1206"));
    QCOMPARE(QSettings(m_fixture->settingsPath(), QSettings::IniFormat)
                 .value(QStringLiteral("drawing/smdFootprint/lastPreset"))
                 .toString(),
             QStringLiteral("capacitor_1206"));
    QCOMPARE(context().actions.footprintPresetGroup->checkedAction(), preset);
    QAction *quick = context().toolbars.quickFootprintAction;
    QCOMPARE(quick->text(), QStringLiteral("FP ") + ComponentLibrary::chip1206Footprint().display_name);
    QCOMPARE(quick->toolTip(), QStringLiteral("Repeat footprint placement: Capacitor_SMD:C_1206_3216Metric"));
    canvas->cancelComponentPlacement();
    quick->trigger();
    QVERIFY(canvas->isPlacingFootprintOnly());
    QVERIFY(m_fixture->prompts.prompts().size() == 1);
}

void TestAppComponentLibrary::refusalsShowTheCanvasText() {
    loadLibrary();
    QAction *quick = context().toolbars.quickFootprintAction;
    const QString quickText = quick->text();
    // No CAD layer: the preset names the canvas's reason under "Add footprint"; nothing is remembered.
    repeatFootprintPlacement(context(), QStringLiteral("ic_soic8"));
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    QCOMPARE(m_fixture->prompts.prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("Add footprint"));
    QCOMPARE(m_fixture->prompts.prompts().first().text, QStringLiteral("Select an editable CAD layer first."));
    QCOMPARE(quick->text(), quickText);
    QCOMPARE(context().rememberedFootprintPresetId, QStringLiteral("resistor_0603"));
    // An unknown code does nothing at all.
    repeatFootprintPlacement(context(), QStringLiteral("IC_SOIC8"));
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);

    // A component on an uncalibrated CAD layer.
    openCalibratedCadLayer();
    (*context().project).layers()[0].setCalibrationPixels(0.0);
    panel().showComponentBrowser();
    child<QPushButton>("componentLibraryPlaceComponent")->click();
    QCOMPARE(m_fixture->prompts.prompts().size(), 2);
    QCOMPARE(m_fixture->prompts.prompts().last().title, QStringLiteral("Components and Footprints"));
    QCOMPARE(m_fixture->prompts.prompts().last().text,
             QStringLiteral("Calibrate the CAD layer before placing a component."));
    QVERIFY(!context().canvas->placement().isActive());
}

void TestAppComponentLibrary::detailsWidenTheDock() {
    showMainWindow(context());
    // The window settles its size first; a later resize would share the docks' width out anew.
    QVERIFY(QTest::qWaitForWindowExposed(context().window.get()));
    QCoreApplication::processEvents();
    loadLibrary();
    QDockWidget *dock = context().componentLibraryDock;
    const auto widths = [&] {
        return QStringLiteral("dock %1, window %2x%3")
            .arg(dock->width())
            .arg(context().window->width())
            .arg(context().window->height());
    };
    panel().showComponentBrowser();
    panel().showComponentDetails();
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(dock->width() - 760) <= 10, qPrintable(widths()), 15000);
    // Work the open left queued (the library's late signals, the window's own layout) settles before the close, so
    // that nothing shares the width out again after the dock has narrowed.
    for (int steady = 0, last = dock->width(); steady < 3; last = dock->width()) {
        QTest::qWait(50);
        steady = dock->width() == last ? steady + 1 : 0;
    }
    panel().closeDetails();
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(dock->width() - 360) <= 10, qPrintable(widths()), 15000);
    context().window->close();
}

void TestAppComponentLibrary::languageReachesTheDock() {
    context().languageButton->click();
    QCOMPARE(panel().language(), kLanguageRussian);
    QCOMPARE(child<QPushButton>("componentLibraryImportCatalog")->text(), QStringLiteral("Добавить каталог..."));
    context().languageButton->click();
    QCOMPARE(panel().language(), kLanguageEnglish);
    QCOMPARE(child<QPushButton>("componentLibraryImportCatalog")->text(), QStringLiteral("Add catalog..."));
}

void TestAppComponentLibrary::dockTextsInOneLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("english") << kLanguageEnglish;
    QTest::newRow("russian") << kLanguageRussian;
}

// The loaded dock with a component's detail page open and a placement running, walked widget by widget: every
// text is in the interface language but the library's own names and data.
void TestAppComponentLibrary::dockTextsInOneLanguage() {
    QFETCH(int, language);
    if (language == kLanguageRussian)
        context().languageButton->click();
    loadLibrary();
    openCalibratedCadLayer();
    panel().showComponentBrowser();
    panel().showComponentDetails();
    child<QPushButton>("componentLibraryPlaceComponent")->click();
    QVERIFY(panel().isPlacementActive());
    QStringList names = {panel().libraryRoot(), QDir::toNativeSeparators(panel().libraryRoot())};
    for (const ComponentLibrary::ComponentDefinition &component : panel().catalog().components) {
        names << component.id << component.display_name << component.manufacturer << component.part_number
              << component.category << component.description << component.markings;
        for (const ComponentLibrary::DatasheetReference &datasheet : component.datasheets)
            names << datasheet.title << datasheet.revision << datasheet.official_url;
        for (const ComponentLibrary::ComponentPin &pin : component.pins)
            names << pin.name << pin.description;
    }
    for (const ComponentLibrary::FootprintDefinition &footprint : panel().catalog().footprints)
        names << footprint.id << footprint.display_name << footprint.package_name << footprint.pin_one_pad_id
              << ComponentLibrary::Panel::footprintLibraryGroup(footprint.id);
    names << panel().externalFootprints().sourceName << panel().externalFootprints().rootDirectory;
    // The folder of the factory packs, named in the storage warning.
    names << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("component-catalogs"));
    names.removeAll(QString());
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // A cell that is a name is left out whole; only longer names are cut out of the other texts, so that a pin
    // named "C" does not cut words apart.
    QList<InterfaceTextWalk::ShownText> texts = InterfaceTextWalk::collect(&panel());
    texts.removeIf([&names](const InterfaceTextWalk::ShownText &shown) { return names.contains(shown.text); });
    names.removeIf([](const QString &name) { return name.size() < 3; });
    const QStringList foreign = InterfaceTextWalk::foreignTexts(texts, language, names);
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
}

VELMORA_TEST_MAIN_ON_SCREEN(TestAppComponentLibrary, 1920, 1080)
#include "test_app_componentlibrary.moc"
