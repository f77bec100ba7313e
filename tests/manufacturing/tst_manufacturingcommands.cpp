// The manufacturing commands end to end on a small board in a temporary folder, with scripted prompts and an offscreen
// canvas: exports to a folder and a ZIP, cancelled pickers, failure boxes, the drill question, the VIA preflight
// review, the drill-overlap and rule reviews and the jump to the object they name, and the progress dialog behind
// which the work runs.

#include "cadcanvas.h"
#include "cadlayereditor.h"
#include "manufacturerrulesdialogs.h"
#include "manufacturingcommands.h"
#include "manufacturingpreparation.h"
#include "manufacturingprogress.h"
#include "objectat.h"
#include "packagefixtures.h"
#include "scripteduserprompts.h"
#include "viapreflightdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>

using namespace Gerber;

namespace {

// The number of warnings a check's box lists after its "Внимание:" line.
int listedWarnings(const QString &text) {
    // The heading is twelve characters long: two line breaks, the nine of "Внимание:" and one more
    // line break. So at + 12 is where the first warning starts, and if the heading is reworded the
    // offset has to follow.
    const qsizetype at = text.indexOf(QStringLiteral("\n\nВнимание:\n"));
    // Each line after the heading counts as one warning, up to the end of the text, so a box with
    // "a\nb" there gives 2. A text without the heading gives 0.
    return at < 0 ? 0 : int(text.mid(at + 12).split(QLatin1Char('\n')).size());
}

// The phase lines of the progress dialogs shown while the work runs in the background, in order.
class ProgressWatcher : public QObject {
public:
    // One entry is added for each show event, so a dialog shown twice would appear twice and break
    // the comparison in the test.
    QStringList phases;

protected:
    // Installed on the application object, the filter sees the events of every object in the main
    // thread. That is how it reaches dialogs which the command creates and destroys inside one
    // call.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("manufacturingProgress")) {
            const auto *phase = watched->findChild<QLabel *>(QStringLiteral("manufacturingProgressPhase"));
            // A dialog without the phase label still leaves an empty entry, so a test comparing
            // the list fails on its contents instead of dereferencing null.
            phases.append(phase ? phase->text() : QString());
        }
        // False lets the event travel on to the dialog; true would swallow it and the dialog would
        // not be handled as shown.
        return false;
    }
};

// The paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Qt merges pending update() calls into one paint event, so this counts repaints that took
        // place and not the requests for them.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The main window as the commands see it: the open project saved in a temporary folder, the canvas showing its
// layers, a fixed clock and every callback recorded.
struct Harness {
    // Declared first and so destroyed last: the folder and whatever was exported into it outlive
    // the other members.
    QTemporaryDir folder;
    // The canvas keeps pointers to this project's layer and link lists, so the project is declared
    // before it and is destroyed after it.
    CADProject project;
    QString projectPath;
    ScriptedUserPrompts prompts;
    CADCanvas canvas;
    QWidget window;
    // Decides whether the session carries a window or null. The window itself always exists, but
    // the commands are told of it only when this is set.
    bool withWindow = false;
    std::optional<ViaProjectionGuide> guide;
    QString guideLayer;
    QString lastExport;
    QStringList statuses;
    QStringList selectedLayers;
    int treeRefreshes = 0;
    int changes = 0;
    // Makes the session's removeLostComponentInstances answer false, as if the operator had
    // refused to drop components whose layer is gone.
    bool keepLostComponents = false;
    bool refuseLayerSwitch = false;
    // Folder names use the clock down to the second, 20240305_140709, while the revision uses the
    // full milliseconds including the 123. As the clock stands still, two exports from one harness
    // aim at the same folder.
    QDateTime clock = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    // Answers a review dialog: the action's button is pressed on the given row (-1: the dialog is cancelled).
    std::function<int(QDialog &)> review;
    QStringList reviewed; // window titles of the reviews shown

    // The board is copied, so a test can build several harnesses from one board and changes made
    // through one of them do not reach the others.
    explicit Harness(const CADProject &board = PackageFixtures::smallBoard()) : project(board) {
        // Only the path is set and no project file is written. The folder therefore starts empty,
        // which the tests rely on when they list its contents.
        projectPath = folder.filePath(QStringLiteral("board.vlm"));
        canvas.setProjectData(&project.layers(), &project.viaLinks());
    }

    // The session holds pointers to members and lambdas that capture this, so it must not outlive
    // the harness. Flags such as refuseLayerSwitch are read when a callback runs, but withWindow
    // is read here and has to be set before the call.
    ManufacturingSession session() {
        ManufacturingSession s;
        s.project = &project;
        s.projectPath = projectPath;
        s.window = withWindow ? &window : nullptr;
        s.canvas = &canvas;
        s.prompts = &prompts;
        s.viaMoveGuide = &guide;
        s.viaMoveGuideLayerId = &guideLayer;
        s.lastExportFolder = &lastExport;
        s.showStatus = [this](const QString &text, int) { statuses.append(text); };
        s.removeLostComponentInstances = [this] { return !keepLostComponents; };
        // The request is recorded even when it is refused, so selectedLayers tells what the
        // command asked for and canvas.activeLayer() what it got.
        s.selectLayer = [this](const QString &layerId) {
            selectedLayers.append(layerId);
            if (!refuseLayerSwitch)
                canvas.setActiveLayer(project.findLayer(layerId));
            return !refuseLayerSwitch;
        };
        s.repaintOverlays = [] {};
        s.refreshProjectTree = [this] { ++treeRefreshes; };
        s.markProjectChanged = [this] { ++changes; };
        // The change may replace the layer objects, which would leave the canvas with a stale
        // pointer. The active layer is therefore remembered by its id and looked up again
        // afterwards; with no active layer before, none is set after.
        s.changeLayers = [this](const std::function<void()> &change) {
            const QString active = canvas.activeLayer() ? canvas.activeLayer()->id() : QString();
            change();
            canvas.setActiveLayer(active.isEmpty() ? nullptr : project.findLayer(active));
        };
        s.now = [this] { return clock; };
        // No event loop is started: the review function presses the buttons directly and its
        // result is returned at once. Without a review function the dialog counts as cancelled,
        // yet its title is still recorded.
        s.execDialog = [this](QDialog &dialog) {
            reviewed.append(dialog.windowTitle());
            return review ? review(dialog) : int(QDialog::Rejected);
        };
        return s;
    }

    // Comparing this list with the expected one checks the number, the kinds and the order of the
    // prompts in one step, so an unexpected extra box fails the test too.
    QStringList promptKinds() const {
        QStringList kinds;
        for (const ScriptedUserPrompts::Prompt &prompt : prompts.prompts())
            kinds.append(prompt.kind);
        return kinds;
    }

    // At least one prompt must have been shown, because last() on an empty list is not allowed.
    // The prompt is returned by value, so it stays usable after clearPrompts().
    ScriptedUserPrompts::Prompt lastPrompt() const { return prompts.prompts().last(); }
};

// A review answered with the open button on `row`.
std::function<int(QDialog &)> openRow(int row) {
    // The row is captured by value, since the returned function is called long after openRow has
    // returned. A dialog of neither type gets no click, and result() then keeps its initial value,
    // which equals Rejected.
    return [row](QDialog &dialog) {
        if (auto *preflight = dynamic_cast<ViaManufacturingPreflightDialog *>(&dialog)) {
            preflight->table()->setCurrentCell(row, 0);
            preflight->openButton()->click();
        } else if (auto *issues = dynamic_cast<ManufacturingRules::ManufacturerIssueDialog *>(&dialog)) {
            issues->table()->setCurrentCell(row, 0);
            // The issue dialog is answered through the table's double-click signal. Emitting it
            // directly needs no visible window and no mouse position, and the dialog's own handler
            // then sets the result.
            emit issues->table()->cellDoubleClicked(row, 0);
        }
        return dialog.result();
    };
}

// The list returned by vias() is edited as a copy and handed back with setVias, so the layer takes
// the change through its own setter. A drill of 0.0 stands for a diameter not given yet, which is
// what the drill question looks for.
void setViaDrills(CADProject &project, double drill) {
    for (ProjectImage &layer : project.layers()) {
        QList<CADVia> vias = layer.vias();
        for (CADVia &via : vias)
            via.drill_diameter_mm = drill;
        layer.setVias(vias);
    }
}

// One value per VIA entry in layer order. The through VIA of the small board has an entry on top
// and one on bottom, so it gives two values.
QList<double> viaDrills(const CADProject &project) {
    QList<double> drills;
    for (const ProjectImage &layer : project.layers()) {
        for (const CADVia &via : layer.vias())
            drills.append(via.drill_diameter_mm);
    }
    return drills;
}

// The drill of 0.4 mm matters to the overlap tests: at 0.1 mm per pixel two such holes overlap
// once their centres are less than 4 px apart.
CADVia plainVia(const QString &id, const QPointF &center) {
    CADVia via = fixtures::via(id, center, 4.0);
    via.drill_diameter_mm = 0.4;
    via.copper_diameter_mm = 0.8;
    return via;
}

// The new VIAs go after the existing ones, so the indexes of those stay valid. Only the top layer
// is touched and no VIA link is made, so an added VIA has no partner on the bottom.
void addTopVias(CADProject &project, const QList<CADVia> &added) {
    ProjectImage *top = project.findLayer(QStringLiteral("top"));
    top->setVias(top->vias() + added);
}

// The name is spelled out instead of computed, so it fits only boards that keep the fixture's
// default name and a harness whose clock was not changed.
QString destinationFor(const Harness &harness) {
    return QDir(harness.folder.path()).filePath(QStringLiteral("Small_board_Gerber_20240305_140709"));
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data fills the
// table for the slot of the same name. The tests share no state, so each can be run alone.
class TestManufacturingCommands : public QObject {
    Q_OBJECT

private slots:
    void exportToFolder();
    void folderExportStops_data();
    void folderExportStops();
    void exportZip();
    void existingZipIsAskedAboutAndKeptOnFailure();
    void longNamesFitTheDisk_data();
    void longNamesFitTheDisk();
    void unnamedProjectIsKnownByItsFile();
    void refreshAndValidate();
    void checkWarnsAboutCopperTheMakerMakesOtherwise();
    void drillQuestion();
    void mappingBesideThePreflight_data();
    void mappingBesideThePreflight();
    void preflightReview();
    void overlapReviewOpensTheObject();
    void otherDrillFailureKeepsItsMessage();
    void ruleViolationsOpenTheObject();
    void gndViaFocus();
    void busyBarMovesAtItsOwnPace();
};

void TestManufacturingCommands::exportToFolder() {
    Harness harness;
    harness.withWindow = true;
    ProgressWatcher progress;
    qApp->installEventFilter(&progress);
    // Answers are queued before the command starts, because the call returns only when the export
    // is over. The information box at the end needs none.
    harness.prompts.addAnswer(harness.folder.path());
    exportGerberFolder(harness.session());
    qApp->removeEventFilter(&progress);

    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("directory"), QStringLiteral("information")}));
    // The text of a picker prompt is the place it proposes. With no earlier export remembered,
    // that is the folder of the project file.
    QCOMPARE(harness.prompts.prompts().first().text, harness.folder.path());
    // The VIA preflight, the mapping, then building and writing: each behind the modal progress dialog, the work on
    // the thread pool, so that the window is never held up by them.
    QCOMPARE(progress.phases, QStringList({QStringLiteral("Checking the VIAs against their MASTER…"),
                                           QStringLiteral("Mapping the board to Gerber and drill data…"),
                                           QStringLiteral("Building and writing the manufacturing package…")}));
    const QString destination = destinationFor(harness);
    // A folder export remembers the new folder itself, whereas a ZIP export remembers the folder
    // that holds the archive.
    QCOMPARE(harness.lastExport, destination);
    QCOMPARE(harness.treeRefreshes, 1);
    const QStringList files = PackageFixtures::entries(destination);
    QVERIFY(files.contains(QStringLiteral("Small_board.gbrjob")));
    QVERIFY(files.contains(QStringLiteral("PTH.drl")) && files.contains(QStringLiteral("NPTH.drl")));
    QVERIFY(files.contains(QStringLiteral("manufacturing_report.json")));
    // Only the published folder is left: no staging folder beside it.
    QCOMPARE(PackageFixtures::entries(harness.folder.path()), QStringList({QFileInfo(destination).fileName()}));

    const ScriptedUserPrompts::Prompt done = harness.lastPrompt();
    QCOMPARE(done.title, QStringLiteral("Экспорт Gerber"));
    // The number in the message is compared with the files found on disk, so a file announced but
    // not written, or written but not counted, is noticed.
    QVERIFY2(done.text.startsWith(
                 QStringLiteral("Комплект записан:\n%1\n\nФайлов: %2\n\n").arg(destination).arg(files.size())),
             qPrintable(done.text));
    QVERIFY(done.text.endsWith(QStringLiteral("\n\nДля просмотра всего комплекта откройте Small_board.gbrjob.")));
    QVERIFY(done.text.contains(QStringLiteral("PTH.drl: отверстий 1")));
    // The board has two VIA entries, top and bottom, but they are linked into one hole, so the
    // preflight counts one physical VIA.
    QVERIFY(harness.statuses.contains(
        QStringLiteral("VIA preflight: 1 физических VIA проверено, отклонений более 0,025 мм нет.")));

    // The job names the project by its file and the export by the moment it was prepared.
    const QJsonObject job =
        QJsonDocument::fromJson(
            PackageFixtures::readFile(QDir(destination).filePath(QStringLiteral("Small_board.gbrjob"))))
            .object();
    const QJsonObject id =
        job.value(QStringLiteral("GeneralSpecs")).toObject().value(QStringLiteral("ProjectId")).toObject();
    // The revision is the clock in milliseconds since the epoch, so two exports prepared within
    // the same second would still differ here although their folder names would not.
    QCOMPARE(id.value(QStringLiteral("Revision")).toString(), QString::number(harness.clock.toMSecsSinceEpoch()));
    // A version 5 UUID is a hash of the namespace and the name. The same absolute path thus gives
    // the same GUID at every export, and a project saved elsewhere gets another one.
    QCOMPARE(id.value(QStringLiteral("GUID")).toString(),
             QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8")),
                                 QFileInfo(harness.projectPath).absoluteFilePath().toUtf8())
                 .toString(QUuid::WithoutBraces));
    // Without a file path the project's name is hashed instead, so a project that was never saved
    // still gets a repeatable GUID.
    QCOMPARE(manufacturingProjectGuid(QString(), QStringLiteral("Board")),
             QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8")), QByteArray("Board"))
                 .toString(QUuid::WithoutBraces));
}

void TestManufacturingCommands::folderExportStops_data() {
    // The situation picks the setup in the test and kinds lists the expected prompts in order. An
    // empty message means no failure box is expected, and %1 in a message stands for the
    // destination folder.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("message");
    QTest::newRow("picker cancelled") << "cancel" << QStringList{"directory"} << QString();
    QTest::newRow("same second, folder not empty")
        << "occupied" << QStringList{"directory", "warning"} << "Manufacturing output directory must be empty: %1";
    QTest::newRow("same second, a file of that name")
        << "file" << QStringList{"directory", "warning"} << "Invalid manufacturing directory: %1";
    // Here and in the next row no "directory" is expected: these two conditions stop the export
    // before the operator is asked for a folder.
    QTest::newRow("no Board Outline") << "outline" << QStringList{"warning"}
                                      << "Create one Board Outline CAD layer before Gerber generation.";
    QTest::newRow("lost components kept")
        << "lost" << QStringList{"warning"}
        << "Gerber generation was cancelled because the project contains components whose CAD layer was deleted.";
}

void TestManufacturingCommands::folderExportStops() {
    QFETCH(QString, situation);
    QFETCH(QStringList, kinds);
    QFETCH(QString, message);
    Harness harness;
    const QString destination = destinationFor(harness);
    // The fixed clock lets the test occupy the exact name the command is about to choose.
    if (situation == QLatin1String("occupied")) {
        QDir().mkpath(destination);
        // One file whose name starts with a dot is enough: the command has to count hidden files
        // when it decides whether the folder is empty.
        PackageFixtures::writeFile(QDir(destination).filePath(QStringLiteral(".keep")), "x");
    } else if (situation == QLatin1String("file")) {
        PackageFixtures::writeFile(destination, "x");
    } else if (situation == QLatin1String("outline")) {
        // This relies on the Board Outline being the first layer of the small board. The canvas
        // was set up in the constructor with that layer still present, so it is given the lists
        // again.
        harness.project.layers().removeFirst();
        harness.canvas.setProjectData(&harness.project.layers(), &harness.project.viaLinks());
    } else if (situation == QLatin1String("lost")) {
        harness.keepLostComponents = true;
    }
    // The cancelled picker is simply one without an answer. In the "outline" and "lost" rows the
    // answer stays unused, as the export stops earlier.
    if (situation != QLatin1String("cancel"))
        harness.prompts.addAnswer(harness.folder.path());
    // Listed after the setup, so the folder or file put in the way belongs to the expected state
    // and only things left by the command would show as a difference.
    const QStringList before = PackageFixtures::entries(harness.folder.path());
    exportGerberFolder(harness.session());

    QCOMPARE(harness.promptKinds(), kinds);
    if (!message.isEmpty()) {
        QCOMPARE(harness.lastPrompt().title, QStringLiteral("Экспорт Gerber"));
        // The placeholder is filled only where there is one, because QString::arg prints a warning
        // when the text has no marker for it.
        QCOMPARE(harness.lastPrompt().text, message.contains(QLatin1String("%1")) ? message.arg(destination) : message);
    }
    QVERIFY(harness.lastExport.isEmpty());
    QCOMPARE(harness.treeRefreshes, 0);
    // Nothing staged is left beside the destination.
    QCOMPARE(PackageFixtures::entries(harness.folder.path()), before);
}

void TestManufacturingCommands::exportZip() {
    Harness harness;
    // The name is given without an extension, so the command has to add ".zip" itself. The
    // Cyrillic letters check that the path survives unchanged.
    harness.prompts.addAnswer(harness.folder.filePath(QStringLiteral("Плата")));
    exportGerberZip(harness.session());

    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("saveFile"), QStringLiteral("information")}));
    QCOMPARE(harness.prompts.prompts().first().text, harness.folder.filePath(QStringLiteral("Small_board_Gerber.zip")));
    const QString zip = harness.folder.filePath(QStringLiteral("Плата.zip"));
    QVERIFY(QFileInfo::exists(zip));
    // The containing folder is remembered, not the archive, so it can serve as a starting folder
    // for a later picker.
    QCOMPARE(harness.lastExport, harness.folder.path());
    QCOMPARE(harness.treeRefreshes, 1);
    QCOMPARE(harness.lastPrompt().title, QStringLiteral("Экспорт Gerber ZIP"));
    QVERIFY(harness.lastPrompt().text.startsWith(QStringLiteral("ZIP-комплект записан:\n") + zip +
                                                 QStringLiteral("\n\nФайлов: ")));
    QVERIFY(harness.lastPrompt().text.endsWith(
        QStringLiteral("Распакуйте архив и откройте Small_board.gbrjob для просмотра комплекта.")));
    // The -t option makes unzip read every entry and compare its checksum without unpacking. Where
    // unzip is not installed, ran is false and this last check is left out.
    const PackageFixtures::ProcessResult test =
        PackageFixtures::run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    if (test.ran)
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
}

void TestManufacturingCommands::existingZipIsAskedAboutAndKeptOnFailure() {
    Harness harness;
    const QString zip = harness.folder.filePath(QStringLiteral("package.zip"));
    QVERIFY(PackageFixtures::writeFile(zip, "older package"));

    // ".zip" appended to the chosen name: the file dialog did not ask about that file, so the command does.
    harness.prompts.addAnswer(harness.folder.filePath(QStringLiteral("package")));
    // Answers are taken in the order they were queued: first the file name, then No to the
    // question about replacing.
    harness.prompts.addAnswer(int(QMessageBox::No));
    exportGerberZip(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("saveFile"), QStringLiteral("question")}));
    QCOMPARE(harness.lastPrompt().text,
             QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(zip)));
    QCOMPARE(PackageFixtures::readFile(zip), QByteArray("older package"));

    // A write that fails leaves the older ZIP as it was.
    harness.prompts.clearPrompts();
    // This time the full name is chosen, so the file dialog itself has dealt with the existing
    // file and the command asks nothing; the next prompt is the failure box.
    harness.prompts.addAnswer(zip);
    {
        // The limit holds only inside this block. It has to be gone before the later part of the
        // test, which writes a whole ZIP into the same folder.
        PackageFixtures::FileSizeLimit limit(512);
        if (!limit.isActive())
            QSKIP("The file-size limit cannot be set here.");
        exportGerberZip(harness.session());
    }
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("saveFile"), QStringLiteral("warning")}));
    QCOMPARE(harness.lastPrompt().text, QStringLiteral("Cannot atomically write ZIP package: ") + zip);
    QCOMPARE(PackageFixtures::readFile(zip), QByteArray("older package"));
    // The older ZIP is the single entry, so the failed write has left no temporary file beside it.
    QCOMPARE(PackageFixtures::entries(harness.folder.path()), QStringList({QStringLiteral("package.zip")}));

    // Chosen with its own extension in any letter case: no second question, the file replaced whole.
    harness.prompts.clearPrompts();
    // The extension is recognised whatever its case, so the name stays package.ZIP and does not
    // become package.ZIP.zip.
    const QString upper = harness.folder.filePath(QStringLiteral("package.ZIP"));
    QVERIFY(PackageFixtures::writeFile(upper, "older package"));
    harness.prompts.addAnswer(upper);
    exportGerberZip(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("saveFile"), QStringLiteral("information")}));
    // ZIP entries begin with the letters PK, so the start of the file shows that the old text was
    // replaced by an archive.
    QVERIFY(PackageFixtures::readFile(upper).startsWith("PK"));
}

void TestManufacturingCommands::longNamesFitTheDisk_data() {
    QTest::addColumn<QString>("letter");
    // Repeated 200 times, these letters take 400, 600 and 800 bytes in UTF-8, all beyond 255. The
    // four-byte letter also takes two QChars, so a cut made at any QChar could split it in half.
    QTest::newRow("Cyrillic") << QStringLiteral("Ж");
    QTest::newRow("CJK") << QStringLiteral("板");
    QTest::newRow("four-byte letters") << QString::fromUtf8("\xF0\xA0\x80\x80");
}

// A project named with 200 letters of two, three and four bytes: the folder, the ZIP and every file in them fit
// 255 bytes, and unzip creates every entry.
void TestManufacturingCommands::longNamesFitTheDisk() {
    QFETCH(QString, letter);
    Harness harness(PackageFixtures::smallBoard(letter.repeated(200)));
    // The size is measured in UTF-8 bytes, not in characters. The second condition catches a name
    // cut through the middle of a letter: half of a surrogate pair does not survive the way to
    // UTF-8 and back.
    const auto fits = [](const QString &name) {
        return name.toUtf8().size() <= 255 && QString::fromUtf8(name.toUtf8()) == name;
    };

    harness.prompts.addAnswer(harness.folder.path());
    exportGerberFolder(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("directory"), QStringLiteral("information")}));
    const QString folder = QFileInfo(harness.lastExport).fileName();
    QVERIFY2(fits(folder), qPrintable(folder));
    // The letters are shortened but the suffix stays whole, so the export time can still be read
    // from the name.
    QVERIFY(folder.startsWith(letter.repeated(10)) && folder.endsWith(QStringLiteral("_Gerber_20240305_140709")));
    const QStringList files = PackageFixtures::entries(harness.lastExport);
    // The suffix "_Gerber_20240305_140709" has 23 characters, so chopping them off leaves the
    // shortened project name. The job file must use the same shortened name as the folder.
    QVERIFY(files.contains(folder.chopped(23) + QStringLiteral(".gbrjob")));
    for (const QString &file : files)
        QVERIFY2(fits(file), qPrintable(file));

    // The ZIP under the name proposed, unpacked by unzip.
    harness.prompts.clearPrompts();
    // The proposed ZIP name is built from the same shortened name, although its suffix
    // "_Gerber.zip" is shorter and would leave room for more letters.
    const QString zip = QDir(harness.folder.path()).filePath(folder.chopped(23) + QStringLiteral("_Gerber.zip"));
    harness.prompts.addAnswer(zip);
    exportGerberZip(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("saveFile"), QStringLiteral("information")}));
    QCOMPARE(harness.prompts.prompts().first().text, zip);
    QVERIFY2(fits(QFileInfo(zip).fileName()), qPrintable(zip));
    QVERIFY(QFileInfo::exists(zip));
    const QString out = harness.folder.filePath(QStringLiteral("out"));
    const PackageFixtures::ProcessResult extract =
        PackageFixtures::run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    // The checks above have passed by this point; only the unpacking depends on the tool being
    // installed.
    if (!extract.ran)
        QSKIP("unzip is not installed");
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.output));
    // The unpacked archive must hold the same file names as the folder export of the same project.
    QCOMPARE(PackageFixtures::entries(out), files);
}

// A project without a name is exported under its file's name: the job file and the project it names.
void TestManufacturingCommands::unnamedProjectIsKnownByItsFile() {
    // The harness names its project file board.vlm, so the name expected in the folder, the job
    // file and the job's contents is "board".
    Harness harness(PackageFixtures::smallBoard(QString()));
    harness.prompts.addAnswer(harness.folder.path());
    exportGerberFolder(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("directory"), QStringLiteral("information")}));
    const QString destination = QDir(harness.folder.path()).filePath(QStringLiteral("board_Gerber_20240305_140709"));
    QCOMPARE(harness.lastExport, destination);
    const QJsonObject job =
        QJsonDocument::fromJson(PackageFixtures::readFile(QDir(destination).filePath(QStringLiteral("board.gbrjob"))))
            .object();
    QCOMPARE(job.value(QStringLiteral("GeneralSpecs"))
                 .toObject()
                 .value(QStringLiteral("ProjectId"))
                 .toObject()
                 .value(QStringLiteral("Name"))
                 .toString(),
             QStringLiteral("board"));
}

void TestManufacturingCommands::refreshAndValidate() {
    Harness harness;
    harness.withWindow = true;
    refreshGerberInMemory(harness.session());
    const QString refreshed = harness.statuses.last();
    // Only the start and the end are compared. The number of Gerber files between them is left
    // open, so a change of the fixture's layers does not break the test.
    QVERIFY2(refreshed.startsWith(QStringLiteral("Gerber обновлён в памяти: ")) &&
                 refreshed.endsWith(QStringLiteral(" Gerber, 2 Drill, размер платы 40.000 x 30.000 мм.")),
             qPrintable(refreshed));
    // The board has no silkscreen: the package warns, in a box of its own.
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("warning")}));
    QCOMPARE(harness.lastPrompt().title, QStringLiteral("Состав Gerber"));
    QVERIFY(harness.lastPrompt().text.contains(QStringLiteral("\n\nВнимание:\n")));
    QVERIFY(harness.lastExport.isEmpty());

    // With that warning the check does not call the package correct: it can be built, and one warning follows.
    harness.prompts.clearPrompts();
    validateGerberPackage(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("warning")}));
    QCOMPARE(harness.lastPrompt().title, QStringLiteral("Проверка Gerber"));
    const QString text = harness.lastPrompt().text;
    // The number in the first line is compared with the lines the same box lists, so the test
    // checks that the two agree without fixing how many warnings the board has.
    QVERIFY2(text.startsWith(QStringLiteral("Производственный комплект можно собрать; предупреждений ниже: %1.\n\n"
                                            "Gerber-файлов: ")
                                 .arg(listedWarnings(text))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nDrill-файлов: 2\nРазмер платы: 40.000 x 30.000 мм\nРевизия: %1\n\n")
                              .arg(harness.clock.toMSecsSinceEpoch())));
    // Neither the refresh nor the check may write anything: the folder is still as empty as the
    // harness made it.
    QVERIFY(PackageFixtures::entries(harness.folder.path()).isEmpty());
}

void TestManufacturingCommands::checkWarnsAboutCopperTheMakerMakesOtherwise() {
    // A drawn copper area with a 0.5 mm trace that ends well inside it: the area's clearance cuts the trace off,
    // so the area has no contact and the trace end touches nothing. And a VIA placed on the top copper alone, a
    // plated hole without copper on the bottom.
    CADProject board = PackageFixtures::smallBoard();
    ProjectImage *top = board.findLayer(QStringLiteral("top"));
    // The area covers x from 20 to 180 and y from 160 to 280. The trace starts at (60, 130), above
    // the area, and ends at (100, 220), well inside it, so only its end is enclosed.
    top->setCopperAreas({fixtures::plane(QStringLiteral("area"), QRect(20, 160, 160, 120), QString())});
    top->setTraces(top->traces() +
                   QList<CADTrace>{fixtures::trace(QStringLiteral("cut"), {QPointF(60, 130), QPointF(100, 220)}, 0.5)});
    addTopVias(board, {plainVia(QStringLiteral("lonely"), QPointF(300, 60))});
    // The harness takes its copy here, so the board must be complete by now; later edits go
    // through harness.project and the canvas.
    Harness harness(board);
    validateGerberPackage(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("warning")}));
    const QString warned = harness.lastPrompt().text;
    // The first line counts the package's own warnings and the three of the check.
    QVERIFY2(warned.startsWith(QStringLiteral("Производственный комплект можно собрать; предупреждений ниже: %1.")
                                   .arg(listedWarnings(warned))),
             qPrintable(warned));
    const QStringList expected = {
        QStringLiteral("Медная область 'area' на слое 'top' не имеет электрического контакта: фабрика изготовит её как "
                       "изолированную медь. Соедините её с дорожкой, VIA или площадкой либо удалите."),
        QStringLiteral("Конец дорожки 'cut' на слое 'top' лежит внутри медной области 'area', но отделён от неё "
                       "зазором. Чтобы соединить их, выберите для этой дорожки «Соединить» в \"Медная область — "
                       "контакты и зазоры / Copper contacts...\"."),
        QStringLiteral("Металлизированное отверстие 'lonely' (слой 'top') не имеет меди на внешнем слое 'bottom': "
                       "фабрика металлизирует его без площадки. Добавьте там площадку (свяжите VIA с этим слоем) или "
                       "удалите отверстие.")};
    // The line break in front requires each warning to begin on a line of its own, which is also
    // what listedWarnings counts on.
    for (const QString &warning : expected)
        QVERIFY2(warned.contains(QStringLiteral("\n") + warning), qPrintable(warned));
    // The through VIA of the board has its copper on both sides; the trace's start lies outside any area.
    QCOMPARE(warned.count(QStringLiteral("Металлизированное отверстие")), 1);
    QCOMPARE(warned.count(QStringLiteral("дорожки '")), 1);

    // Joined through the contacts dialog's engine, the trace and the area are one: both warnings go.
    harness.canvas.setActiveLayer(harness.project.findLayer(QStringLiteral("top")));
    QString message;
    // Index 0 is the only copper area of the layer, the one set above. The override key joins the
    // object's kind and its id, so the Connect mode applies to the trace "cut" alone and any other
    // contact keeps the area's own rule.
    QVERIFY2(harness.canvas.layerEditor().applyCopperAreaRules(
                 objectAt(harness.canvas.layerEditor(), ObjectKind::CopperArea, 0), 0.2, QString(), true,
                 {{makeContactOverrideKey(QStringLiteral("trace"), QStringLiteral("cut")), ContactMode::Connect}},
                 &message),
             qPrintable(message));
    harness.prompts.clearPrompts();
    validateGerberPackage(harness.session());
    const QString joined = harness.lastPrompt().text;
    QVERIFY2(!joined.contains(expected.at(0)) && !joined.contains(expected.at(1)), qPrintable(joined));
    // The VIA has nothing to do with the joined copper, so its warning must remain: the edit
    // clears two warnings and not the whole list.
    QVERIFY(joined.contains(expected.at(2)));
}

void TestManufacturingCommands::drillQuestion() {
    CADProject board = PackageFixtures::smallBoard();
    setViaDrills(board, 0.0);
    Harness harness(board);
    // No answer is queued, so the question for the diameter counts as cancelled. It comes before
    // the folder picker, which is why no "directory" prompt appears.
    exportGerberFolder(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("double"), QStringLiteral("warning")}));
    const ScriptedUserPrompts::Prompt question = harness.prompts.prompts().first();
    QCOMPARE(question.title, QStringLiteral("Заполнить отверстия VIA"));
    // The number 2 counts VIA entries, not holes: the linked VIA lacks its drill on both top and
    // bottom.
    QCOMPARE(question.text,
             QStringLiteral("У 2 VIA не задан конечный диаметр сверления.\nВведите общий диаметр для этих "
                            "VIA. Уже заданные значения не изменятся.\n\nДопустимо: 0.001–0.799 мм. После "
                            "подтверждения сохраните проект."));
    QCOMPARE(harness.lastPrompt().text,
             QStringLiteral("Gerber/Drill generation cancelled: unfinished VIA drill data was not changed."));
    QCOMPARE(viaDrills(harness.project), QList<double>({0.0, 0.0}));
    QCOMPARE(harness.changes, 0);

    // Accepted: every VIA gets the drill as one undo step of the canvas, and the export goes on.
    harness.prompts.clearPrompts();
    // Only the diameter is answered. The folder picker that follows is cancelled, and the drills
    // stay filled in although nothing was exported.
    harness.prompts.addAnswer(0.4);
    exportGerberFolder(harness.session());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("double"), QStringLiteral("directory")}));
    QCOMPARE(viaDrills(harness.project), QList<double>({0.4, 0.4}));
    QVERIFY(harness.changes > 0);
    QVERIFY(harness.statuses.contains(QStringLiteral("Задан диаметр сверления 0.400 мм для 2 VIA. Сохраните проект.")));
    QVERIFY(harness.canvas.canUndo());
    // A single undo must bring back 0.0 on both layers; with one step per layer the second value
    // would still be 0.4.
    QVERIFY(harness.canvas.layerEditor().undo());
    QCOMPARE(viaDrills(harness.project), QList<double>({0.0, 0.0}));
}

void TestManufacturingCommands::mappingBesideThePreflight_data() {
    // A negative missingDrill means the board keeps its own drills. With 0.4 the drills are
    // cleared first and 0.4 mm is the answer to the question, so the project changes after the
    // copy was taken and a mapping of that copy no longer matches it.
    QTest::addColumn<bool>("offMaster");
    QTest::addColumn<double>("missingDrill");
    QTest::newRow("the project as it was copied") << false << -1.0;
    QTest::newRow("a preflight row continued") << true << -1.0;
    QTest::newRow("drills given after the copy") << false << 0.4;
}

// With a window the mapping starts beside the VIA preflight on a copy of the project and is taken when the steps
// after the preflight leave the project as it was; without one every step runs in turn. Both publish the same bytes.
void TestManufacturingCommands::mappingBesideThePreflight() {
    QFETCH(bool, offMaster);
    QFETCH(double, missingDrill);
    CADProject board = PackageFixtures::smallBoard();
    if (offMaster) {
        ProjectImage *bottom = board.findLayer(QStringLiteral("bottom"));
        QList<CADVia> vias = bottom->vias();
        // At 0.1 mm per pixel 0.3 px is 0.03 mm. That is over the 0.025 mm at which the preflight
        // reports a deviation and under its 0.05 mm maximum, so the row is a warning the operator
        // may pass.
        vias[0].precise_image_center = QPointF(100.3, 100.0);
        bottom->setVias(vias);
    }
    if (missingDrill > 0.0)
        setViaDrills(board, 0.0);
    // Indexed by withWindow: 0 holds the files of the run in turn, 1 those of the run with the
    // mapping beside the preflight.
    QMap<QString, QByteArray> published[2];
    for (const bool withWindow : {false, true}) {
        // Each run gets a new harness and with it a folder of its own, so both can export under
        // the same folder name without meeting.
        Harness harness(board);
        harness.withWindow = withWindow;
        // One project identity for both runs.
        harness.projectPath = QStringLiteral("/boards/board.vlm");
        // The cast is unchecked, which holds because the VIA preflight is the only review these
        // boards can raise. In the rows without a deviating VIA the function is not called.
        harness.review = [](QDialog &dialog) {
            static_cast<ViaManufacturingPreflightDialog &>(dialog).continueButton()->click();
            return dialog.result();
        };
        // The diameter has to be queued before the folder, since the drill question is asked
        // before the picker opens.
        if (missingDrill > 0.0)
            harness.prompts.addAnswer(missingDrill);
        harness.prompts.addAnswer(harness.folder.path());
        exportGerberFolder(harness.session());
        QCOMPARE(harness.lastPrompt().kind, QStringLiteral("information"));
        const QString destination = destinationFor(harness);
        for (const QString &name : PackageFixtures::entries(destination))
            published[withWindow].insert(name, PackageFixtures::readFile(QDir(destination).filePath(name)));
    }
    // Guards the comparison below: two empty exports would be equal as well.
    QVERIFY(published[0].size() > 5);
    // The names are compared first. The loop below walks only the first map, so a file present in
    // the second run alone would otherwise go unnoticed.
    QCOMPARE(published[1].keys(), published[0].keys());
    for (auto it = published[0].cbegin(); it != published[0].cend(); ++it)
        QVERIFY2(published[1].value(it.key()) == it.value(), qPrintable(it.key()));
}

// Four runs on copies of one board take the four ways out of the review: open the row, continue,
// fail to open the row, and cancel. Each has its own harness, so a selection or a guide from one
// run cannot be taken for the result of another.
void TestManufacturingCommands::preflightReview() {
    // The BOTTOM VIA of the through VIA lies 0.03 mm off its MASTER: a row to check.
    CADProject board = PackageFixtures::smallBoard();
    ProjectImage *bottom = board.findLayer(QStringLiteral("bottom"));
    QList<CADVia> vias = bottom->vias();
    vias[0].precise_image_center = QPointF(100.3, 100.0);
    bottom->setVias(vias);

    Harness open(board);
    open.review = openRow(0);
    exportGerberFolder(open.session());
    QCOMPARE(open.reviewed, QStringList({QStringLiteral("Проверка VIA перед Gerber")}));
    // The row is opened and the command ends without a message.
    QVERIFY(open.promptKinds().isEmpty());
    QCOMPARE(open.selectedLayers, QStringList({QStringLiteral("bottom")}));
    QCOMPARE(open.canvas.activeLayer()->id(), QStringLiteral("bottom"));
    QCOMPARE(open.canvas.selectedObjectKind(), ObjectKind::Via);
    QCOMPARE(open.canvas.selectedObjectIndex(), 0);
    // The move tool is already chosen, so the operator can drag the VIA at once, with the loupe
    // and the guide showing where to.
    QCOMPARE(open.canvas.layerEditor().tool(), int(PCBDrawingToolMoveObject));
    QVERIFY(open.canvas.isLoupeVisible());
    QVERIFY(open.guide);
    QCOMPARE(open.guideLayer, QStringLiteral("bottom"));
    // The guide's center is the MASTER position to move to, while targetViaCenter is where the VIA
    // lies now. Their distance of 0.3 px is the 0.030000 mm in the status line.
    QCOMPARE(open.guide->center, QPointF(100.0, 100.0));
    QCOMPARE(open.guide->targetViaCenter, QPointF(100.3, 100.0));
    QCOMPARE(open.guide->liveViaId, QStringLiteral("via_1_bottom"));
    QCOMPARE(open.guide->sourceViaId, QStringLiteral("via_1_top"));
    QCOMPARE(open.guide->maximumOffsetMillimeters, 0.05);
    QVERIFY2(open.statuses.last().startsWith(
                 QStringLiteral("VIA preflight: переместите VIA слоя bottom к центру MASTER (Δ 0.030000 мм), отпустите "
                                "ЛКМ и повторите проверку Gerber. Центр VIA требует")),
             qPrintable(open.statuses.last()));

    // The next run starts without the guide; continuing goes on to the folder picker.
    Harness carryOn(board);
    // A guide is planted as if an earlier run had left it, to show that a new run clears both the
    // guide and its layer id.
    carryOn.guide = ViaProjectionGuide();
    carryOn.guideLayer = QStringLiteral("bottom");
    carryOn.review = [](QDialog &dialog) {
        static_cast<ViaManufacturingPreflightDialog &>(dialog).continueButton()->click();
        return dialog.result();
    };
    exportGerberFolder(carryOn.session());
    QVERIFY(!carryOn.guide && carryOn.guideLayer.isEmpty());
    QVERIFY(carryOn.statuses.contains(
        QStringLiteral("VIA preflight продолжен оператором: 1 жёлтых предупреждений, красных ошибок нет.")));
    QCOMPARE(carryOn.promptKinds(), QStringList({QStringLiteral("directory")}));

    // A layer that does not become the active one is not opened: the operator is told.
    Harness refused(board);
    // The switch is refused by the session, not by the canvas: the command must notice the false
    // result and must not select anything on the layer that stayed active.
    refused.refuseLayerSwitch = true;
    refused.review = openRow(0);
    exportGerberFolder(refused.session());
    QCOMPARE(refused.promptKinds(), QStringList({QStringLiteral("warning")}));
    QCOMPARE(refused.lastPrompt().title, QStringLiteral("Проверка VIA перед Gerber"));
    QCOMPARE(refused.lastPrompt().text, QStringLiteral("Не удалось открыть выбранную VIA для исправления."));

    // Cancelled: nothing more.
    Harness cancelled(board);
    // No review function is set, so execDialog returns Rejected.
    exportGerberFolder(cancelled.session());
    QCOMPARE(cancelled.reviewed.size(), 1);
    QVERIFY(cancelled.promptKinds().isEmpty());
}

void TestManufacturingCommands::overlapReviewOpensTheObject() {
    CADProject board = PackageFixtures::smallBoard();
    // The centres are 3 px or 0.3 mm apart and each drill has a radius of 0.2 mm. The radii add up
    // to 0.4 mm, so the holes overlap by 0.1 mm.
    addTopVias(board,
               {plainVia(QStringLiteral("va"), QPointF(150, 150)), plainVia(QStringLiteral("vb"), QPointF(153, 150))});
    Harness harness(board);
    int rows = 0;
    harness.review = [&rows](QDialog &dialog) {
        // The rows are counted before openRow answers the dialog, while the table is still at
        // hand. The count is checked later, outside the callback.
        rows = static_cast<ViaManufacturingPreflightDialog &>(dialog).table()->rowCount();
        return openRow(1)(dialog);
    };
    exportGerberFolder(harness.session());
    // The mapping stopped on the overlap: its review takes over and no error box follows.
    QCOMPARE(harness.reviewed, QStringList({QStringLiteral("Проверка VIA перед Gerber")}));
    // One overlap gives two rows, one for each VIA of the pair, so that either can be opened. This
    // is why row 1 exists for the answer above.
    QCOMPARE(rows, 2);
    QVERIFY(harness.promptKinds().isEmpty());
    QCOMPARE(harness.canvas.activeLayer()->id(), QStringLiteral("top"));
    QCOMPARE(harness.canvas.selectedObjectKind(), ObjectKind::Via);
    const QString selected =
        harness.project.findLayer(QStringLiteral("top"))->vias().at(harness.canvas.selectedObjectIndex()).id;
    // Which of the two comes second is left open; it only has to be one of the overlapping pair
    // and not the board's own VIA.
    QVERIFY(selected == QLatin1String("va") || selected == QLatin1String("vb"));
    // An overlap has no MASTER position to move to, so the VIA is selected without a guide.
    QVERIFY(!harness.guide);
    QVERIFY(harness.statuses.last().startsWith(
        QStringLiteral("VIA preflight: выбрана VIA слоя top. Пересечение сверлений: ")));

    // Two overlapping holes of the Board Outline: no VIA to open, so the operator is told.
    CADProject holes = PackageFixtures::smallBoard();
    ProjectImage *outline = holes.findLayer(QStringLiteral("outline"));
    outline->setMechanicalHoles(outline->mechanicalHoles() + QList<MechanicalHole>{MechanicalHole{
                                                                 QStringLiteral("npth_2"), QPointF(303, 200), 1.0}});
    Harness npth(holes);
    // The row can be chosen as before, but a mechanical hole is not a VIA, so opening it fails and
    // a warning box follows with a title of its own.
    npth.review = openRow(0);
    exportGerberFolder(npth.session());
    QCOMPARE(npth.promptKinds(), QStringList({QStringLiteral("warning")}));
    QCOMPARE(npth.lastPrompt().title, QStringLiteral("Проверка сверлений"));
    QCOMPARE(npth.lastPrompt().text,
             QStringLiteral("Не удалось открыть исходный объект. Проверьте указанный слой и ID."));
}

void TestManufacturingCommands::otherDrillFailureKeepsItsMessage() {
    // An overlap is found, but the drill document first fails on a hole outside the board: that message stands.
    CADProject board = PackageFixtures::smallBoard();
    // The VIA at x = -40 lies left of the board's edge, while va and vb overlap just as in the
    // overlap test.
    addTopVias(board,
               {plainVia(QStringLiteral("outside"), QPointF(-40, 150)),
                plainVia(QStringLiteral("va"), QPointF(150, 150)), plainVia(QStringLiteral("vb"), QPointF(153, 150))});
    Harness harness(board);
    // The answer is prepared although no review is expected: were one shown, its title would be
    // recorded and the next check would fail.
    harness.review = openRow(0);
    exportGerberFolder(harness.session());
    QVERIFY(harness.reviewed.isEmpty());
    QCOMPARE(harness.promptKinds(), QStringList({QStringLiteral("warning")}));
    // The hole's name between the two parts is left open, so the test does not depend on how the
    // drill document numbers its holes.
    QVERIFY2(
        harness.lastPrompt().text.startsWith(QStringLiteral("CAD to Drill mapping failed: Generated drill document is "
                                                            "invalid: Drill hole '")) &&
            harness.lastPrompt().text.endsWith(QStringLiteral("' lies outside the board.")),
        qPrintable(harness.lastPrompt().text));
}

void TestManufacturingCommands::ruleViolationsOpenTheObject() {
    CADProject board = PackageFixtures::smallBoard();
    // Only the third value is set here and only the fifth in the second half. The zeros raise no
    // violation, so each half meets a single kind of review.
    board.setManufacturerRules(ManufacturerRules{QStringLiteral("Maker"), 0.0, 0.0, 0.5, 0.0, 0.0});
    Harness vias(board);
    vias.review = openRow(0);
    exportGerberFolder(vias.session());
    QCOMPARE(vias.reviewed, QStringList({QStringLiteral("VIA: нарушения правил изготовителя")}));
    QVERIFY(vias.promptKinds().isEmpty());
    QCOMPARE(vias.canvas.selectedObjectKind(), ObjectKind::Via);
    // The violation may be reported for the VIA's top or bottom entry, so the active layer is
    // compared with the one the command asked for and not with a fixed name.
    QCOMPARE(vias.canvas.activeLayer()->id(), vias.selectedLayers.last());

    board.setManufacturerRules(ManufacturerRules{QStringLiteral("Maker"), 0.0, 0.0, 0.0, 0.0, 19.0});
    Harness traces(board);
    traces.review = openRow(0);
    exportGerberFolder(traces.session());
    QCOMPARE(traces.reviewed, QStringList({QStringLiteral("TRACE: нарушения правил изготовителя")}));
    QCOMPARE(traces.canvas.activeLayer()->id(), QStringLiteral("top"));
    QCOMPARE(traces.canvas.selectedObjectKind(), ObjectKind::Trace);
    QCOMPARE(traces.canvas.selectedObjectIndex(), 0);
    QVERIFY(traces.statuses.last().startsWith(QStringLiteral("TRACE preflight: ")));

    // Closed without choosing: nothing is opened, no box follows.
    Harness closed(board);
    // The board still carries the trace rule, so the review does appear once; with no review
    // function it is cancelled, and not even a layer switch is asked for.
    exportGerberFolder(closed.session());
    QCOMPARE(closed.reviewed.size(), 1);
    QVERIFY(closed.promptKinds().isEmpty() && closed.selectedLayers.isEmpty());
}

void TestManufacturingCommands::gndViaFocus() {
    Harness harness;
    // The canvas is never shown, so no layout gives it a size and the test sets one.
    harness.canvas.resize(800, 600);
    // The view can be zoomed only over a picture.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    picture.save(&buffer, "PNG");
    QVERIFY(harness.canvas.loadLayerPixmapBytes(png));
    // Fixes the starting point, so the 3.0 found later is known to come from the command.
    QCOMPARE(harness.canvas.zoom(), 1.0);
    QVERIFY(focusGndViaWithoutLayerSettings(harness.session(), QStringLiteral("top"), QStringLiteral("via_1_top")));
    QCOMPARE(harness.canvas.activeLayer()->id(), QStringLiteral("top"));
    QCOMPARE(harness.canvas.selectedObjectKind(), ObjectKind::Via);
    // Radius 4 px: zoom 12 / 4.
    QCOMPARE(harness.canvas.zoom(), 3.0);
    QCOMPARE(harness.statuses.last(), QStringLiteral("VIA preflight: выбрана VIA слоя top. GND: VIA без настроек по "
                                                     "слоям / VIA without layer contact settings: via_1_top"));
    // An id that is not on the layer makes the function return false, so a caller can tell that
    // nothing was focused.
    QVERIFY(!focusGndViaWithoutLayerSettings(harness.session(), QStringLiteral("top"), QStringLiteral("missing")));
}

// The bar is held between two bounds: enough repaints to show that it moves, and few enough to
// show that they are held back.
void TestManufacturingCommands::busyBarMovesAtItsOwnPace() {
    QWidget window;
    window.show();
    ManufacturingProgressDialog dialog(&window, QStringLiteral("Working"));
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("manufacturingProgressBar"));
    QVERIFY(bar);
    PaintCounter counter;
    bar->installEventFilter(&counter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The style's animation keeps the busy bar moving (it stops for good once an update of it is left unaccepted),
    // at a repaint every 50 ms rather than at every step of the animation, about 60 a second.
    QElapsedTimer clock;
    clock.start();
    // Counting starts after the window is exposed, so the paints of showing it do not use up the
    // allowance below.
    const int first = counter.paints;
    // The lower bound is generous in time: four more paints within ten seconds are enough, so a
    // slow machine passes while a bar that has stopped does not.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= first + 4, 10000);
    // The extra wait gives the upper bound a span long enough to tell the two rates apart, even if
    // the four paints came quickly.
    QTest::qWait(200);
    const qint64 elapsed = clock.elapsed();
    // One repaint per 50 ms plus two for the edges of the span. Over 300 ms that allows 2 + 6 = 8,
    // while a repaint at each of about 60 animation steps a second would give 18.
    QVERIFY2(counter.paints - first <= 2 + elapsed / 50,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints - first).arg(elapsed)));
}

// The macro creates the QApplication that the canvas, the dialogs and the event filter on qApp
// need. The moc output is included after it because the Q_OBJECT class is defined in this source
// file, not in a header.
QTEST_MAIN(TestManufacturingCommands)
#include "tst_manufacturingcommands.moc"
