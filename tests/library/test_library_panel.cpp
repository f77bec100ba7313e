/*
 * Drives the component library panel through its public calls and its named child widgets, then
 * checks the texts, enabled states and catalog that result. A new fixture supplies the panel, a
 * working folder and scripted prompts for each test run, so no state passes from one test to the
 * next. Tests that need a catalog on disk call useLibrary() first, because importing and footprint
 * editing are refused without a library root. Imports finish through the event loop, so their
 * results are read after waitForImport(). Answers to dialogs must be queued before the click that
 * opens them.
 */
#include "builtinfootprints.h"
#include "catalogfile.h"
#include "footprinteditordialog.h"
#include "libraryfixtures.h"
#include "librarypanelfixture.h"
#include "uitextcatalog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace ComponentLibrary;
using namespace LibraryPanelFixture;
namespace L = LibraryFixtures;

// The dock itself: its widgets and texts in both languages, the loading and storage-warning states, the pack
// import, the footprint editor and the placement bar.
class TestLibraryPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test calls this after each test function and each data row, also when one has failed.
    // Panel references and child pointers taken in a test are dead afterwards.
    void cleanup() { m_fixture.reset(); }
    void widgetTree();
    void texts_data();
    void texts();
    void languageSwitchKeepsTheWarning();
    void loadingState();
    void importPrompts_data();
    void importPrompts();
    void importCountsAndFailure();
    void importRefused();
    void footprintEditorRefused();
    void footprintEditorSaveShowsTheUserFootprints();
    void placementBar();
    void placementCallbacks();
    void resizeFitsOnlyAFilledPreview();

private:
    // Dereferences the fixture without a check, so it is valid between init() and cleanup() and
    // nowhere else.
    Panel &panel() { return *m_fixture->panel; }
    // Looks a widget up by object name. widgetTree() tests the result for null; the other tests
    // dereference it directly, so renaming a widget in the panel means updating its name here too.
    template <typename T> T *child(const char *name) { return m_fixture->child<T>(name); }
    // A library folder with the built-ins, handed to the panel.
    QString useLibrary();
    // Returns the folder, not the file in it: importCatalogDirectory() takes a directory, while
    // the scripted file picker needs the path of catalog.json inside.
    QString writePackFolder(const QString &name, const ComponentCatalog &pack);
    // Keeps the event loop turning until both flags are clear or 20 seconds have passed. A plain
    // sleep would block the very events that deliver the import's result.
    void waitForImport() { QTRY_VERIFY_WITH_TIMEOUT(!panel().isImportRunning() && !panel().isLoading(), 20000); }

    std::unique_ptr<Fixture> m_fixture;
};

// Runs before each test function and each data row, so every run starts with no library root and
// an empty catalog.
void TestLibraryPanel::init() {
    m_fixture = std::make_unique<Fixture>();
}

// Writes the built-in catalog to disk before handing the same catalog to the panel, so file and
// memory agree at the start. Later steps depend on both: imports change the file, and the
// footprint editor reads it.
QString TestLibraryPanel::useLibrary() {
    const QString root = m_fixture->dir.filePath(QStringLiteral("library"));
    QString error;
    // A failed write is logged rather than verified, because QVERIFY expands to a bare return,
    // which a function returning a QString cannot contain.
    if (!writeCatalogFile(root, L::builtinCatalog(), &error))
        qWarning() << error;
    panel().setCatalog(L::builtinCatalog(), root);
    return root;
}

QString TestLibraryPanel::writePackFolder(const QString &name, const ComponentCatalog &pack) {
    const QString folder = m_fixture->dir.filePath(name);
    QString error;
    if (!writeCatalogFile(folder, pack, &error))
        qWarning() << error;
    return folder;
}

// Pins the object names the other tests rely on, and the state of a panel that has been given no
// catalog, root or placement.
void TestLibraryPanel::widgetTree() {
    QCOMPARE(panel().objectName(), QStringLiteral("componentLibraryPanel"));
    const char *names[] = {"componentLibraryNavigationBack",
                           "componentLibraryNavigationPath",
                           "componentLibraryReadOnlyHint",
                           "componentLibraryStorageWarning",
                           "componentLibraryImportCatalog",
                           "componentLibraryImportStatus",
                           "componentLibrarySearchEdit",
                           "componentLibraryCategoryFilter",
                           "componentLibraryManufacturerFilter",
                           "componentLibraryTechnologyFilter",
                           "componentLibraryResultCount",
                           "componentLibraryContentSplitter",
                           "componentLibraryBrowserPage",
                           "componentLibraryResultTabs",
                           "componentLibraryComponentList",
                           "componentLibraryFootprintBrowserStack",
                           "componentLibraryFootprintLibraryTree",
                           "componentLibraryFootprintList",
                           "componentLibraryDetectedPartsTable",
                           "componentLibraryDetailPage",
                           "componentLibrarySelectionTitle",
                           "componentLibraryDetailTabs",
                           "componentLibraryFootprintPreview",
                           "componentLibraryProperties",
                           "componentLibraryPinsPads",
                           "componentLibraryDatasheetList",
                           "componentLibraryOpenOfficial",
                           "componentLibraryOpenLocal",
                           "componentLibraryImagePreview",
                           "componentLibraryOpenDetails",
                           "componentLibraryPlaceComponent",
                           "componentLibraryPlacementBar",
                           "componentLibraryPlacementHint",
                           "componentPlacementRotationStep",
                           "componentPlacementRotationAngle",
                           "componentLibraryRotatePlacement",
                           "componentLibraryMirrorPlacement",
                           "componentLibraryAcceptPlacement",
                           "componentLibraryCancelPlacement"};
    // The name doubles as the failure message, so a missing widget is identified in the test log.
    for (const char *name : names)
        QVERIFY2(child<QWidget>(name), name);

    // isHidden() reports the widget's own hidden flag. isVisible() would also be false for any
    // child of a panel that is not on screen, and so would prove nothing here.
    for (const char *hidden :
         {"componentLibraryReadOnlyHint", "componentLibraryStorageWarning", "componentLibraryImportStatus",
          "componentLibraryManufacturerFilter", "componentLibraryTechnologyFilter", "componentLibraryDetailPage",
          "componentLibraryPlacementBar"})
        QVERIFY2(child<QWidget>(hidden)->isHidden(), hidden);
    // Nothing is selected yet, so there is nothing to place.
    QVERIFY(!child<QPushButton>("componentLibraryPlaceComponent")->isEnabled());
    // Without a library root there is nowhere to import into.
    QVERIFY(!child<QPushButton>("componentLibraryImportCatalog")->isEnabled());
    QCOMPARE(child<QTabWidget>("componentLibraryResultTabs")->count(), 3);
    QCOMPARE(child<QTabWidget>("componentLibraryDetailTabs")->count(), 5);
    QCOMPARE(child<QTableWidget>("componentLibraryDetectedPartsTable")->columnCount(), 4);
    // With collapsing off, dragging the splitter handle cannot shrink a pane to nothing.
    QVERIFY(!child<QSplitter>("componentLibraryContentSplitter")->childrenCollapsible());
    QVERIFY(child<QLineEdit>("componentLibrarySearchEdit")->isClearButtonEnabled());

    // Three decimals make 0.001 the smallest value the box can hold above zero, so the minimum
    // excludes a rotation step of zero.
    auto *step = child<QDoubleSpinBox>("componentPlacementRotationStep");
    QCOMPARE(step->value(), 5.0);
    QCOMPARE(step->minimum(), 0.001);
    QCOMPARE(step->maximum(), 180.0);
    QCOMPARE(step->decimals(), 3);
    auto *angle = child<QDoubleSpinBox>("componentPlacementRotationAngle");
    QCOMPARE(angle->minimum(), -360.0);
    QCOMPARE(angle->maximum(), 360.0);
    // Without keyboard tracking the box reports a typed value when editing ends. Typing 45 gives
    // one change to 45, not a change to 4 followed by one to 45.
    QVERIFY(!angle->keyboardTracking());
    QCOMPARE(angle->suffix(), QStringLiteral("°"));

    // The empty catalog: the placeholder row, selectable by nobody.
    QCOMPARE(rowTexts(m_fixture->componentList()), QStringList{QStringLiteral("No matching records")});
    // One row is present, yet no row is current, so the placeholder cannot be taken for a selected
    // component.
    QCOMPARE(currentRow(m_fixture->componentList()), -1);
    // The placeholder row is not counted: the list has one row while the result count is 0.
    QCOMPARE(child<QLabel>("componentLibraryResultCount")->text(), QStringLiteral("Results: 0"));
}

// Each language supplies eleven strings in the order in which texts() collects them. Related texts
// are joined with '|', so a text added in one place must be added at the same position in both
// rows and in texts(). The (0) in the tree entry comes from the empty catalog.
void TestLibraryPanel::texts_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("expected");
    // Import button, its tool tip, Back tip, Open details, tabs 0-2, Detected headers, place, rotate, step, angle,
    // search placeholder, the tree's first two entries.
    QTest::newRow("english") << kLanguageEnglish
                             << QStringList{"Add catalog...",
                                            "Import a catalog.json pack without rebuilding CAD",
                                            "Back",
                                            "Open",
                                            "Components|Footprints|Detected",
                                            "Ref|Detected|Footprint|State",
                                            "Place component",
                                            "Rotate 90°|Mirror|Accept|Cancel",
                                            "Step|Angle",
                                            "Search by name, package, manufacturer or marking",
                                            "All libraries|Velmora built-in (0)"};
    QTest::newRow("russian") << kLanguageRussian
                             << QStringList{"Добавить каталог...",
                                            "Добавить пакет catalog.json без пересборки CAD",
                                            "Назад",
                                            "Открыть",
                                            "Компоненты|Посадочные места|Распознано",
                                            "Поз.|Распознано|Посадочное место|Состояние",
                                            "Установить компонент",
                                            "Повернуть 90°|Зеркало|Принять|Отмена",
                                            "Шаг|Угол",
                                            "Поиск по названию, корпусу, производителю или маркировке",
                                            "Все библиотеки|Встроенная Velmora (0)"};
}

// Collects the visible texts into one list and compares it once, so a failure reports the index of
// the first string that differs.
void TestLibraryPanel::texts() {
    QFETCH(int, language);
    QFETCH(QStringList, expected);
    // widgetTree() sees English texts without any switch, so the English row covers the texts set
    // at construction and the Russian row covers retranslation.
    panel().setLanguage(language);
    auto *tabs = child<QTabWidget>("componentLibraryResultTabs");
    auto *detected = child<QTableWidget>("componentLibraryDetectedPartsTable");
    auto *tree = child<QTreeWidget>("componentLibraryFootprintLibraryTree");
    QStringList labels;
    // The Step and Angle captions have no object name, which is how they are told apart from the
    // named hint label in the same bar. Their order follows the order of the child widgets.
    for (QLabel *label : child<QWidget>("componentLibraryPlacementBar")->findChildren<QLabel *>())
        if (label->objectName().isEmpty())
            labels << label->text();
    const QStringList actual = {
        child<QPushButton>("componentLibraryImportCatalog")->text(),
        child<QPushButton>("componentLibraryImportCatalog")->toolTip(),
        child<QPushButton>("componentLibraryNavigationBack")->toolTip(),
        child<QPushButton>("componentLibraryOpenDetails")->text(),
        QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}.join('|'),
        QStringList{detected->horizontalHeaderItem(0)->text(), detected->horizontalHeaderItem(1)->text(),
                    detected->horizontalHeaderItem(2)->text(), detected->horizontalHeaderItem(3)->text()}
            .join('|'),
        child<QPushButton>("componentLibraryPlaceComponent")->text(),
        QStringList{child<QPushButton>("componentLibraryRotatePlacement")->text(),
                    child<QPushButton>("componentLibraryMirrorPlacement")->text(),
                    child<QPushButton>("componentLibraryAcceptPlacement")->text(),
                    child<QPushButton>("componentLibraryCancelPlacement")->text()}
            .join('|'),
        labels.join('|'),
        child<QLineEdit>("componentLibrarySearchEdit")->placeholderText(),
        QStringList{tree->topLevelItem(0)->text(0), tree->topLevelItem(1)->text(0)}.join('|')};
    QCOMPARE(actual, expected);
    // The hint and the placeholder row are compared through the text table by id, so one check
    // serves both languages.
    QCOMPARE(child<QLabel>("componentLibraryPlacementHint")->text(), uiText(134, language));
    QCOMPARE(rowTexts(m_fixture->componentList()), QStringList{uiText(115, language)});
}

void TestLibraryPanel::languageSwitchKeepsTheWarning() {
    auto *warning = child<QLabel>("componentLibraryStorageWarning");
    // Surrounding white space is trimmed before storing. The getter returns the bare message,
    // while the label adds the translated prefix.
    panel().setStorageWarning(QStringLiteral("  disk full\n"));
    QCOMPARE(panel().storageWarning(), QStringLiteral("disk full"));
    QCOMPARE(warning->text(), QStringLiteral("Catalog storage warning: disk full"));
    QVERIFY(!warning->isHidden());
    panel().setLanguage(kLanguageRussian);
    QCOMPARE(warning->text(), QStringLiteral("Предупреждение хранилища каталога: disk full"));

    // The same language again changes nothing.
    auto *import = child<QPushButton>("componentLibraryImportCatalog");
    import->setText(QStringLiteral("marker"));
    // A real retranslation would overwrite the marker on the button, so its survival shows that
    // setting the current language again returns without touching the widgets.
    panel().setLanguage(kLanguageRussian);
    QCOMPARE(import->text(), QStringLiteral("marker"));

    // The load's own message follows the language line by line; a text of its own stays as it is.
    panel().setStorageWarning(QStringLiteral("No bundled component catalogs found in /opt/v\ndisk full"));
    // Just the first line is translated, with its path kept. The second line and the line break
    // between them pass through unchanged.
    QCOMPARE(warning->text(), QStringLiteral("Предупреждение хранилища каталога: Встроенные каталоги компонентов не "
                                             "найдены в /opt/v\ndisk full"));
    // Going back to English must give the first message exactly, so translating for display may
    // not lose the stored text.
    panel().setLanguage(kLanguageEnglish);
    QCOMPARE(warning->text(),
             QStringLiteral("Catalog storage warning: No bundled component catalogs found in /opt/v\ndisk full"));

    // Three blanks trim to an empty message, which clears and hides the label instead of leaving
    // the bare prefix on screen.
    panel().setStorageWarning(QStringLiteral("   "));
    QVERIFY(warning->isHidden());
    QVERIFY(warning->text().isEmpty());
}

void TestLibraryPanel::loadingState() {
    // The import button needs a library root to be enabled at all. Without this call the check
    // after loading could not tell a lifted lock from a missing root.
    useLibrary();
    const char *locked[] = {"componentLibrarySearchEdit", "componentLibraryCategoryFilter",
                            "componentLibraryResultTabs", "componentLibraryDetailTabs",
                            "componentLibraryContentSplitter"};
    auto *hint = child<QLabel>("componentLibraryReadOnlyHint");
    auto *import = child<QPushButton>("componentLibraryImportCatalog");
    QVERIFY(import->isEnabled());
    panel().setLoading(true);
    for (const char *name : locked)
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
    QVERIFY(!hint->isHidden());
    // One label serves two purposes: it shows the loading message now and must get its usual text
    // back afterwards, even though it is hidden by then.
    QCOMPARE(hint->text(), QStringLiteral("Loading component catalog..."));
    QVERIFY(!import->isEnabled());
    panel().setLoading(false);
    for (const char *name : locked)
        QVERIFY2(child<QWidget>(name)->isEnabled(), name);
    QVERIFY(hint->isHidden());
    QCOMPARE(hint->text(), uiText(114, kLanguageEnglish));
    QVERIFY(import->isEnabled());
}

// An empty file name means the picker was cancelled, and an answer of 0 means no reply is queued
// for the question box. The prompts column lists the dialogs expected, in order.
void TestLibraryPanel::importPrompts_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("prompts");
    QTest::newRow("cancelled picker") << QString() << 0 << QStringList{"openFile"};
    // The name check is case-sensitive: Catalog.json leads to the warning and the question is not
    // reached.
    QTest::newRow("capital C") << QStringLiteral("Catalog.json") << 0 << QStringList{"openFile", "warning"};
    // The cast is needed because Qt Test checks each value's type against its column, which is
    // declared as int.
    QTest::newRow("answered No") << QStringLiteral("catalog.json") << int(QMessageBox::No)
                                 << QStringList{"openFile", "question"};
    QTest::newRow("box closed") << QStringLiteral("catalog.json") << 0 << QStringList{"openFile", "question"};
}

// Every row ends without an import, so each must leave the status hidden and the library file byte
// for byte as it was.
void TestLibraryPanel::importPrompts() {
    QFETCH(QString, fileName);
    QFETCH(int, answer);
    QFETCH(QStringList, prompts);
    const QString root = useLibrary();
    const QByteArray before = L::readFile(catalogFilePath(root));
    const QString pack = writePackFolder(QStringLiteral("pack"), L::smallPack());
    if (!fileName.isEmpty()) {
        // The pack is renamed on disk as well, so the chosen path exists and the name alone is
        // what gets it rejected.
        if (fileName != QLatin1String("catalog.json"))
            QVERIFY(QFile::rename(QDir(pack).filePath(QStringLiteral("catalog.json")), QDir(pack).filePath(fileName)));
        m_fixture->prompts.addAnswer(QDir(pack).filePath(fileName));
    } else {
        // An invalid QVariant plays the part of a picker closed without a choice.
        m_fixture->prompts.addAnswer(QVariant());
    }
    // Queued second, because answers are used in the order in which the dialogs open: file picker
    // first, then the question.
    if (answer)
        m_fixture->prompts.addAnswer(answer);
    child<QPushButton>("componentLibraryImportCatalog")->click();

    QStringList kinds;
    for (const ScriptedUserPrompts::Prompt &prompt : m_fixture->prompts.prompts())
        kinds << prompt.kind;
    QCOMPARE(kinds, prompts);
    if (kinds.contains(QStringLiteral("warning"))) {
        QCOMPARE(m_fixture->prompts.prompts().last().title, QStringLiteral("Add catalog..."));
        QCOMPARE(m_fixture->prompts.prompts().last().text,
                 QStringLiteral("Select catalog.json from the pack directory."));
    }
    QVERIFY(!panel().isImportRunning());
    QVERIFY(child<QLabel>("componentLibraryImportStatus")->isHidden());
    // Comparing raw bytes also catches a rewrite that would leave the same catalog content in a
    // different form.
    QCOMPARE(L::readFile(catalogFilePath(root)), before);
}

void TestLibraryPanel::importCountsAndFailure() {
    const QString root = useLibrary();
    // Set beforehand so that the checks after the import can show that a successful one clears an
    // old warning.
    panel().setStorageWarning(QStringLiteral("No bundled component catalogs found in /nowhere"));
    auto *status = child<QLabel>("componentLibraryImportStatus");
    const QString pack = writePackFolder(QStringLiteral("pack"), L::smallPack());

    m_fixture->prompts.addAnswer(QDir(pack).filePath(QStringLiteral("catalog.json")));
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    child<QPushButton>("componentLibraryImportCatalog")->click();
    // The click returns while the import is still under way, so the progress text can be checked
    // here and the outcome only after waiting.
    QVERIFY(panel().isLoading());
    QCOMPARE(status->text(), QStringLiteral("Checking and importing catalog..."));
    waitForImport();
    QCOMPARE(status->text(), QStringLiteral("Added: 1 components, 1 footprints. Already present: 0."));
    QVERIFY2(status->toolTip().contains(QStringLiteral("Backup of the previous catalog: ")),
             qPrintable(status->toolTip()));
    QVERIFY(!status->isHidden());
    QVERIFY(panel().storageWarning().isEmpty());
    QVERIFY(child<QLabel>("componentLibraryStorageWarning")->isHidden());
    // One component was in the library already and the pack added one, which makes two.
    QCOMPARE(panel().catalog().components.size(), 2);
    QVERIFY(rowTexts(m_fixture->componentList()).join('\n').contains(QStringLiteral("Resistor component.pack_a")));

    // The same pack again adds nothing; the warning stays cleared even so.
    panel().setStorageWarning(QStringLiteral("stale"));
    // This entry point takes the folder directly, so no picker or question answers are queued for
    // it.
    QVERIFY(panel().importCatalogDirectory(pack));
    waitForImport();
    // The pack's one component and one footprint are both known now, so they count as 2 already
    // present and the file is left alone.
    QCOMPARE(status->text(), QStringLiteral("Added: 0 components, 0 footprints. Already present: 2."));
    QVERIFY(status->toolTip().contains(QStringLiteral("the library file was not changed")));
    QVERIFY(panel().storageWarning().isEmpty());

    // A failed import names its reason and keeps the lists.
    const QStringList rows = rowTexts(m_fixture->componentList());
    // Even a folder that does not exist is accepted at the start. The true result means that the
    // import began; the failure shows up later in the status text.
    QVERIFY(panel().importCatalogDirectory(m_fixture->dir.filePath(QStringLiteral("no_such_pack"))));
    waitForImport();
    QVERIFY(status->text().startsWith(QStringLiteral("Import not applied: ")));
    // Cuts off the fixed prefix to get the reason alone, which must not be empty and must be
    // repeated in the tool tip without the prefix.
    const QString reason = status->text().mid(QStringLiteral("Import not applied: ").size());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(status->toolTip(), reason);
    QCOMPARE(rowTexts(m_fixture->componentList()), rows);
}

// Goes through the refusing states one at a time, clearing each before the next, so that every
// refusal has a single cause.
void TestLibraryPanel::importRefused() {
    const QString pack = writePackFolder(QStringLiteral("pack"), L::smallPack());
    QVERIFY(!panel().importCatalogDirectory(pack)); // no library root yet
    useLibrary();
    panel().setPlacementActive(true, false);
    QVERIFY(!panel().importCatalogDirectory(pack));
    QVERIFY(!child<QPushButton>("componentLibraryImportCatalog")->isEnabled());
    panel().setPlacementActive(false, false);
    panel().setLoading(true);
    QVERIFY(!panel().importCatalogDirectory(pack));
    panel().setLoading(false);
    // The same pack is accepted once the panel is idle, which shows that the earlier refusals came
    // from the panel's state and not from the pack.
    QVERIFY(panel().importCatalogDirectory(pack));
    QVERIFY(!panel().importCatalogDirectory(pack)); // one import at a time
    waitForImport();
    // Imports started from code open no dialogs, whether they are refused or carried out.
    QVERIFY(m_fixture->prompts.prompts().isEmpty());
}

// Covers the two ways in which the editor stays closed: the panel is not ready, or the library
// file cannot be read.
void TestLibraryPanel::footprintEditorRefused() {
    panel().editFootprints(); // no library root
    const QString root = useLibrary();
    panel().setPlacementActive(true, true);
    panel().editFootprints();
    // One prompt comes from the missing root and one from the active placement. Both use the same
    // title and text.
    QCOMPARE(m_fixture->prompts.prompts().size(), 2);
    for (const ScriptedUserPrompts::Prompt &prompt : m_fixture->prompts.prompts()) {
        QCOMPARE(prompt.kind, QStringLiteral("information"));
        QCOMPARE(prompt.title, QStringLiteral("Footprint editor"));
        QCOMPARE(prompt.text, QStringLiteral("Finish the placement or wait for the library to load or import."));
    }
    panel().setPlacementActive(false, false);
    panel().setLanguage(kLanguageRussian);
    panel().setPlacementActive(true, false);
    // Emptying the record makes first() the prompt from the next call and not one of the English
    // ones above.
    m_fixture->prompts.clearPrompts();
    panel().editFootprints();
    QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("Редактор футпринтов"));
    panel().setPlacementActive(false, false);

    // An unreadable library: the reader's message, and no editor.
    QVERIFY(L::writeFile(catalogFilePath(root), "not json"));
    m_fixture->prompts.clearPrompts();
    panel().editFootprints();
    QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    QCOMPARE(m_fixture->prompts.prompts().first().kind, QStringLiteral("warning"));
    QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("Библиотека недоступна"));
    ComponentCatalog scratch;
    QString readerMessage;
    // Calling the reader directly supplies the expected text, so the test follows the reader's
    // wording instead of fixing it.
    QVERIFY(!readCatalogFile(root, scratch, &readerMessage));
    QCOMPARE(m_fixture->prompts.prompts().first().text, readerMessage);
}

// Saves a footprint in the real editor dialog and checks that the panel then leads the user to it,
// whatever was filtered before.
void TestLibraryPanel::footprintEditorSaveShowsTheUserFootprints() {
    useLibrary();
    panel().show();
    auto *search = child<QLineEdit>("componentLibrarySearchEdit");
    child<QTabWidget>("componentLibraryResultTabs")->setCurrentIndex(1);
    // A search without matches would hide the new footprint, so the save has to clear it for the
    // row to appear.
    search->setText(QStringLiteral("nothing matches this"));
    QTest::keyClick(search, Qt::Key_Return);
    bool saved = false;
    // The editor runs modally: save its first footprint, then close it once the panel has the new catalog.
    QTimer::singleShot(0, this, [this, &saved] {
        auto *dialog = dynamic_cast<FootprintGenerator::EditorDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("saveFootprint"))->click();
        // Saving goes on after the click, so the outcome is polled. The dialog owns the timer,
        // which therefore cannot outlive it.
        auto *poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [this, dialog, &saved] {
            if (dialog->isSaving())
                return;
            // Looks in the panel's catalog and not in the dialog: by the time the dialog stops
            // saving, the panel must already hold the new footprint.
            saved = std::any_of(panel().catalog().footprints.cbegin(), panel().catalog().footprints.cend(),
                                [](const FootprintDefinition &footprint) {
                                    return footprint.id.startsWith(QStringLiteral("user.footprint."));
                                });
            // Closing the dialog ends the modal loop and lets editFootprints() return. Without it
            // the test would hang.
            dialog->reject();
        });
        poll->start(20);
    });
    panel().editFootprints();
    // Stays false if the dialog did not open or if no footprint with the user prefix reached the
    // panel.
    QVERIFY(saved);
    QCOMPARE(child<QTabWidget>("componentLibraryResultTabs")->currentIndex(), 1);
    QCOMPARE(child<QStackedWidget>("componentLibraryFootprintBrowserStack")->currentIndex(), 1);
    QVERIFY(search->text().isEmpty());
    auto *tree = child<QTreeWidget>("componentLibraryFootprintLibraryTree");
    QCOMPARE(tree->currentItem()->data(0, kTreeKeyRole).toString(), QStringLiteral("builtin:User_Footprints"));
    const QStringList rows = rowTexts(m_fixture->footprintList());
    // The tree is on the user footprints, so the one saved footprint is the whole list.
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.first().startsWith(QStringLiteral("User_Footprints:")), qPrintable(rows.first()));
    // The panel is on screen in this test, so isVisible() is meaningful: the list is shown without
    // opening the detail page.
    QVERIFY(!child<QWidget>("componentLibraryDetailPage")->isVisible());
}

void TestLibraryPanel::placementBar() {
    auto *bar = child<QWidget>("componentLibraryPlacementBar");
    auto *accept = child<QPushButton>("componentLibraryAcceptPlacement");
    auto *hint = child<QLabel>("componentLibraryPlacementHint");
    // A position counts as fixed when the placement is active and positioned. The steps run in
    // sequence on one panel: the third must undo the second, and the last shows that positioned
    // alone, without an active placement, fixes nothing.
    const struct {
        bool active, positioned, fixed;
        int hintId;
    } steps[] = {
        {true, false, false, 134}, {true, true, true, 135}, {true, false, false, 134}, {false, true, false, 134}};
    for (const auto &step : steps) {
        panel().setPlacementActive(step.active, step.positioned);
        QCOMPARE(panel().isPositionFixed(), step.fixed);
        QCOMPARE(bar->isHidden(), !step.active);
        // Accept needs a fixed position, whereas Rotate and Cancel need just an active placement.
        QCOMPARE(accept->isEnabled(), step.fixed);
        QCOMPARE(child<QPushButton>("componentLibraryRotatePlacement")->isEnabled(), step.active);
        QCOMPARE(child<QPushButton>("componentLibraryCancelPlacement")->isEnabled(), step.active);
        QCOMPARE(hint->text(), uiText(step.hintId, kLanguageEnglish));
    }
}

void TestLibraryPanel::placementCallbacks() {
    QList<double> steps;
    QList<double> angles;
    QStringList pressed;
    panel().setRotationCallbacks([&steps](double value) { steps << value; },
                                 [&angles](double value) { angles << value; });
    QCOMPARE(steps, QList<double>{5.0}); // the current step at once
    // A value set from code is displayed but not reported back, so the caller does not receive its
    // own rotation as if the user had entered it.
    panel().setPlacementRotation(270.0);
    QCOMPARE(child<QDoubleSpinBox>("componentPlacementRotationAngle")->value(), 270.0);
    QVERIFY(angles.isEmpty());
    // setValue() on the boxes themselves stands for a user's edit and does reach the callbacks.
    // The angle list then holds -45 alone, without the 270 set above.
    child<QDoubleSpinBox>("componentPlacementRotationStep")->setValue(15.0);
    child<QDoubleSpinBox>("componentPlacementRotationAngle")->setValue(-45.0);
    QCOMPARE(steps.last(), 15.0);
    QCOMPARE(angles, QList<double>{-45.0});

    // Clicking a disabled button does nothing, and Accept is enabled only with a fixed position,
    // so both flags are needed for the clicks to count.
    panel().setPlacementActive(true, true);
    for (const char *name : {"componentLibraryRotatePlacement", "componentLibraryMirrorPlacement",
                             "componentLibraryAcceptPlacement", "componentLibraryCancelPlacement"})
        child<QPushButton>(name)->click(); // no callbacks installed: nothing happens
    panel().setPlacementButtonCallbacks([&] { pressed << "rotate"; }, [&] { pressed << "mirror"; },
                                        [&] { pressed << "accept"; }, [&] { pressed << "cancel"; });
    for (const char *name : {"componentLibraryRotatePlacement", "componentLibraryMirrorPlacement",
                             "componentLibraryAcceptPlacement", "componentLibraryCancelPlacement"})
        child<QPushButton>(name)->click();
    // Cancel is still recorded after Accept, so pressing Accept does not end the placement by
    // itself. The bar stays active until setPlacementActive() changes it.
    QCOMPARE(pressed, QStringList({"rotate", "mirror", "accept", "cancel"}));
}

void TestLibraryPanel::resizeFitsOnlyAFilledPreview() {
    // Qt holds back resize events for a hidden widget, so the panel has to be shown for resize()
    // to take effect at once.
    panel().show();
    auto *view = child<QGraphicsView>("componentLibraryFootprintPreview");
    panel().resize(900, 600);
    // An identity transform means that the view has not been scaled, as there is no footprint to
    // fit yet.
    QVERIFY(view->transform().isIdentity());
    panel().showFootprint(soic8Footprint());
    // The size must differ from the earlier 900 by 600, since resizing to the same size sends no
    // resize event.
    panel().resize(1000, 700);
    QVERIFY(!view->transform().isIdentity());
}

// Creates the QApplication that widgets and timers need, then runs the private slots. The moc
// include has to follow the class because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestLibraryPanel)
#include "test_library_panel.moc"
