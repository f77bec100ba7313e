/*
 * Drives the whole panel as a user would: a project goes in, a snapshot is built in the
 * background, and the tests read the list of issues, the layer boxes, the status line and the
 * canvas. Fixture owns the project, the build job and the panel and waits for a build to end.
 * Tests about timing replace the builder with one that blocks on a semaphore, so they decide when
 * a result arrives. Widgets are found by object name, and the expected texts are Russian unless
 * the test switches the language.
 */
#include "applicationmenutranslator.h"
#include "boardcanvas.h"
#include "boardfixtures.h"
#include "objectidentity.h"
#include "objectkindtext.h"
#include "pcbboardviewpanel.h"
#include "uitextcatalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSemaphore>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <stdexcept>

using namespace boardfixtures;
using namespace PcbBoardView;

namespace {

// Shown in the status line when a build succeeds and has no issues to report.
const QString kHelp = QStringLiteral(
    "ЛКМ — выбрать; удержание ЛКМ — перемещение платы; двойной щелчок ЛКМ — показать плату по центру; Ctrl + двойной "
    "щелчок — открыть объект в CAD; двойной щелчок ПКМ — показать всю плату; колесо — масштаб; средняя кнопка — "
    "перемещение.");

ElectricalConnection connection(const QString &network, const QString &firstType, const QString &firstId,
                                const QString &secondType, const QString &secondId) {
    // The counter gives each connection an id of its own, across all tests of the run. The texts
    // are read by position, so their order must stay; both ends lie on layer "top".
    static int next = 0;
    const QString texts[11] = {QStringLiteral("connection_%1").arg(++next),
                               network,
                               QStringLiteral("TEST"),
                               firstType,
                               QStringLiteral("top"),
                               firstId,
                               QString(),
                               secondType,
                               QStringLiteral("top"),
                               secondId,
                               QString()};
    return connectionFromTexts(texts);
}

// On TOP: trace t1 and the pin 1 of R1 in net_A, trace t2 and pin 2 in net_B, pad "amb" in net_A and net_C, and a
// trace "lonely" in no net.
CADProject boardWithNets() {
    // Traces and pads are placed in picture pixels, picks are in board millimetres. The board
    // starts at pixel (100, 100) with 10 pixels per millimetre: t1 at y = 200 is picked at y = 10,
    // and the pad around (600, 400) at (50, 30).
    CADProject project = board();
    ProjectImage &top = layer(project, QStringLiteral("top"));
    top.setTraces({trace("t1", {QPointF(200, 200), QPointF(300, 200)}),
                   trace("t2", {QPointF(200, 300), QPointF(300, 300)}),
                   trace("lonely", {QPointF(200, 400), QPointF(300, 400)})});
    CADPad amb;
    amb.id = QStringLiteral("amb");
    amb.rect = QRect(590, 390, 20, 20);
    top.setPads({amb});
    // The part is placed in millimetres of the picture. Less the board's start at (10, 10), it
    // sits at (70, 20) on the board, where netOfAPickedObject() picks its body and pin.
    ComponentLibrary::ComponentInstance r1 = component(QStringLiteral("r1"), QStringLiteral("top"), QPointF(80, 30));
    r1.reference_designator = QStringLiteral("R1");
    project.setComponentInstances({r1});
    const QString p1 = makeComponentPadId("r1", "p1");
    const QString p2 = makeComponentPadId("r1", "p2");
    // The first two rows put the pins of R1 into different nets, so the part joins net_A and
    // net_B. The last two give "amb" two nets; t2x is none of the traces set above and serves only
    // to bring in net_C.
    project.setElectricalConnections({connection("net_A", "TRACE", "t1", "COMPONENT_PAD", p1),
                                      connection("net_B", "TRACE", "t2", "COMPONENT_PAD", p2),
                                      connection("net_A", "TRACE", "t1", "PAD", "amb"),
                                      connection("net_C", "TRACE", "t2x", "PAD", "amb")});
    return project;
}

// A finished result with one layer and one critical issue. The object id tells which build it came
// from, and the markup in the reason is there for projectTextsStayPlain().
BoardSnapshotResult snapshotNamed(const QString &objectId) {
    BoardSnapshotResult result;
    result.ok = true;
    result.snapshot.sizeMm = QSizeF(10, 10);
    BoardLayer layer;
    layer.id = QStringLiteral("top");
    layer.side = QStringLiteral("TOP");
    result.snapshot.layers = {layer};
    result.snapshot.issues = {BoardIssue{
        QStringLiteral("top"), objectId, QStringLiteral("reason <b>bold</b>"), QStringLiteral("hint"), true, {}}};
    return result;
}

// The panel is shown because several tests ask isVisible(), which is false for any child of a
// hidden window.
struct Fixture {
    Fixture() {
        panel.resize(1200, 900);
        panel.show();
    }

    // Gives null for an unknown name, and the helpers below use the result unchecked, so a renamed
    // widget crashes the test instead of failing it.
    template <typename T> T *child(const QString &name) const { return panel.findChild<T *>(name); }
    QString status() const { return child<QLabel>("cleanPcbStatus")->text(); }
    QString net() const { return child<QLabel>("cleanPcbElectricalPath")->text(); }
    QTreeWidget *tree() const { return child<QTreeWidget>("cleanPcbIssues"); }
    QComboBox *combo() const { return child<QComboBox>("cleanPcbLayerCombo"); }
    // The boxes come in the order in which they were added to the overlay, that is, in layer
    // order. checked() passes that order on, and the tests compare it.
    QList<QCheckBox *> boxes() const {
        return child<QScrollArea>("cleanPcbOverlay")->widget()->findChildren<QCheckBox *>();
    }
    // Finds a box by its layer id, since the visible text is a translated or derived name. Null
    // means that the layer has no box.
    QCheckBox *box(const QString &layerId) const {
        for (QCheckBox *b : boxes()) {
            if (b->property("layerId").toString() == layerId)
                return b;
        }
        return nullptr;
    }
    QStringList checked() const {
        QStringList ids;
        for (QCheckBox *b : boxes()) {
            if (b->isChecked())
                ids.append(b->property("layerId").toString());
        }
        return ids;
    }

    // True means that the build has ended, not that it succeeded; failedBuild() relies on this.
    // False means that 20 seconds went by.
    bool refresh(const CADProject &p) {
        // The panel is given a pointer, so the project is copied into the fixture first and
        // outlives the caller's local one.
        project = p;
        panel.setProject(&project, build);
        panel.refreshIssues();
        // Waiting processes events, without which the finished result could not reach the panel in
        // this thread.
        return QTest::qWaitFor([this] { return !panel.isBuilding(); }, 20000);
    }

    // A press of the left button on a board point (millimetres).
    void pick(const QPointF &mm) {
        // Millimetres are converted with the canvas's present origin and scale. Press and release
        // share one point, so the canvas sees a click and not a drag.
        BoardCanvas *canvas = panel.canvas();
        const QPointF at = canvas->boardOrigin() + mm * canvas->boardScale();
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
    }

    // Members are destroyed in reverse order, so the panel goes first, while the project and the
    // job it was given still exist.
    CADProject project;
    // The picture's build, as the owner of a project holds it.
    std::shared_ptr<BoardSnapshotJob> build = std::make_shared<BoardSnapshotJob>();
    Panel panel;
};

} // namespace

class TestBoardviewPanel : public QObject {
    Q_OBJECT

private slots:
    void issuesErrorsFirst();
    void summaryWithWarningsOnlyAndHelpWithout();
    void overlayChoiceKeptOnceTouched();
    void comboAndAllLayers();
    void layerColoursInStyleSheets();
    void netOfAPickedObject();
    void netsThroughResistors();
    void failedBuild();
    void buildRunsBesideTheWindow();
    void newerRefreshSupersedes();
    void resultAfterClearIsDropped();
    void exceptionBecomesTheMessage();
    void projectTextsStayPlain();
    void textsFollowTheLanguage();
};

// Covers the list of issues: its order, its columns and what the two buttons and a double click do
// with the current row.
void TestBoardviewPanel::issuesErrorsFirst() {
    Fixture f;
    QList<Selection> opened;
    f.panel.setOpenInCadCallback([&](const Selection &s) { opened.append(s); });
    QVERIFY(f.refresh(boardWithFillIssues()));
    QTreeWidget *tree = f.tree();
    QVERIFY(tree->isVisible());
    QCOMPARE(tree->topLevelItemCount(), 3);
    const QStringList levels = {"Ошибка", "Внимание", "Внимание"};
    const QStringList places = {"top / area_fails", "top / area_warns", "top / area_fails"};
    for (int row = 0; row < 3; ++row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        QCOMPARE(item->text(0), levels.at(row));
        QCOMPARE(item->text(1), places.at(row));
        // The item's user data is the index into issues(), which lets a row lead back to its
        // issue; the sorted rows and issues() have to stay in the same order.
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), row);
        QCOMPARE(item->text(3), f.panel.issues().at(row).hint);
    }
    // area_fails has two rows, one error and one warning, and they are not kept together: the
    // level sorts first.
    QVERIFY(tree->topLevelItem(2)->text(2).endsWith("Missing contact: via:lost"));
    QCOMPARE(f.status(), QStringLiteral("Диагностический просмотр: ошибок 1, предупреждений 2. Нерассчитанная медь не "
                                        "залита; контуры отмечены пунктиром. Экспорт заблокирован до исправления "
                                        "критических ошибок."));
    // The first row is current: its details show and both issue buttons work.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QLabel *details = f.child<QLabel>("cleanPcbIssueDetails");
    QVERIFY(details->isVisible());
    QCOMPARE(details->text(), f.panel.issues().first().reason + "\nЧто сделать: " + f.panel.issues().first().hint);
    QPushButton *open = f.child<QPushButton>("openPcbIssue");
    QVERIFY(open->isEnabled() && f.child<QPushButton>("focusPcbIssue")->isEnabled());
    open->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), Selection(QStringLiteral("top"), QStringLiteral("area_fails"), ObjectKind::CopperArea));
    // A double click on a row opens that row's area.
    tree->setCurrentItem(tree->topLevelItem(1));
    // The signal is emitted directly, which tests the panel's reaction without depending on row
    // positions or the double-click interval.
    emit tree->itemDoubleClicked(tree->topLevelItem(1), 0);
    QCOMPARE(opened.last(), Selection(QStringLiteral("top"), QStringLiteral("area_warns"), ObjectKind::CopperArea));

    // Showing an issue checks its layer's box and selects its area.
    f.box("top")->setChecked(false);
    // The button works on the current row, which has been area_warns since setCurrentItem() above.
    f.child<QPushButton>("focusPcbIssue")->click();
    QVERIFY(f.box("top")->isChecked());
    QCOMPARE(f.panel.canvas()->selection()->objectId, QStringLiteral("area_warns"));
}

void TestBoardviewPanel::summaryWithWarningsOnlyAndHelpWithout() {
    Fixture f;
    CADProject warnings = boardWithFillIssues();
    // The last area is area_fails. With it go its error and its warning, which leaves the single
    // warning of area_warns.
    QList<CopperArea> areas = layer(warnings, "top").copperAreas();
    areas.removeLast();
    layer(warnings, "top").setCopperAreas(areas);
    QVERIFY(f.refresh(warnings));
    QCOMPARE(f.tree()->topLevelItemCount(), 1);
    QVERIFY(f.status().startsWith("Диагностический просмотр: ошибок 0, предупреждений 1."));
    QVERIFY(f.status().endsWith(" Проверьте отмеченные контакты перед экспортом."));

    // The same panel is used again, so rows, details and buttons of the previous build must
    // disappear and not just start out empty.
    QVERIFY(f.refresh(board()));
    QVERIFY(!f.tree()->isVisible());
    QCOMPARE(f.tree()->topLevelItemCount(), 0);
    QVERIFY(!f.child<QLabel>("cleanPcbIssueDetails")->isVisible());
    QVERIFY(!f.child<QPushButton>("openPcbIssue")->isEnabled());
    QCOMPARE(f.status(), kHelp);
    QVERIFY(f.panel.canvas()->snapshot());
}

// Until a box is touched, the boxes follow the visibility stored in the project. After that the
// user's choice outlasts rebuilds, until clear().
void TestBoardviewPanel::overlayChoiceKeptOnceTouched() {
    Fixture f;
    CADProject project = board();
    layer(project, "bottom").setVisible(false);
    QVERIFY(f.refresh(project));
    QCOMPARE(f.checked(), QStringList({"outline", "top"}));
    QCOMPARE(f.panel.canvas()->visibleLayerIds(), QSet<QString>({"outline", "top"}));

    f.box("top")->setChecked(false);
    QCOMPARE(f.panel.canvas()->visibleLayerIds(), QSet<QString>({"outline"}));
    QVERIFY(f.refresh(project));
    // TOP stays off although the project has it visible; without the earlier click it would have
    // come back checked.
    QCOMPARE(f.checked(), QStringList({"outline"}));
    // A layer that disappeared is dropped; a new one comes unchecked.
    CADProject changed = project;
    // Index 0 is the outline, the only layer still checked. With it gone and the new layers
    // unchecked, nothing is left, even though the new outline plays the same role.
    changed.layers().removeAt(0);
    changed.layers().append(copperLayer(QStringLiteral("inner"), QStringLiteral("INNER")));
    changed.layers().prepend(outlineLayer(QRectF(100, 100, 1000, 500), kMillimetersPerPixel, {}, "outline_2"));
    QVERIFY(f.refresh(changed));
    QCOMPARE(f.checked(), QStringList());
    QCOMPARE(f.panel.checkedLayerIds(), QStringList());

    // Clearing also forgets that the boxes were touched, so the refresh below starts again from
    // the project's own visibility.
    f.panel.clear();
    QVERIFY(f.boxes().isEmpty());
    QCOMPARE(f.combo()->count(), 0);
    QVERIFY(!f.panel.canvas()->snapshot());
    QVERIFY(f.panel.canvas()->visibleLayerIds().isEmpty());
    QCOMPARE(f.status(), QString());
    QVERIFY(f.refresh(project));
    QCOMPARE(f.checked(), QStringList({"outline", "top"}));
}

// The combo box and the boxes are two views of one choice: picking a layer checks just that one,
// and checking all returns the combo to its overlay entry.
void TestBoardviewPanel::comboAndAllLayers() {
    Fixture f;
    CADProject project = board();
    ProjectImage misc = copperLayer(QStringLiteral("misc"), QString());
    project.layers().append(misc);
    // The silkscreen of the top side is told apart from its copper by its role.
    project.layers().append(
        cadLayer(QStringLiteral("legend"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), kMillimetersPerPixel));
    QVERIFY(f.refresh(project));
    QComboBox *combo = f.combo();
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    // Entry 0 is the overlay, so layer i stands at index i + 1. The layer without a side has no
    // name to derive and shows "misc".
    QCOMPARE(entries, QStringList({"Наложение слоёв", "Board Outline", "Top Copper", "Bottom Copper", "misc",
                                   "Top Silkscreen"}));
    // The entry's data is the layer id, which is what links it to its box.
    QCOMPARE(combo->itemData(3).toString(), QStringLiteral("bottom"));
    QCOMPARE(f.box("outline")->text(), QStringLiteral("Board Outline"));
    QCOMPARE(f.box("legend")->text(), QStringLiteral("Top Silkscreen"));

    combo->setCurrentIndex(3);
    QCOMPARE(f.checked(), QStringList({"bottom"}));
    QCOMPARE(f.panel.canvas()->visibleLayerIds(), QSet<QString>({"bottom"}));
    f.child<QPushButton>("cleanPcbAllLayers")->click();
    QCOMPARE(f.checked(), QStringList({"outline", "top", "bottom", "misc", "legend"}));
    QCOMPARE(combo->currentIndex(), 0);
}

void TestBoardviewPanel::layerColoursInStyleSheets() {
    Fixture f;
    CADProject project = board();
    layer(project, "top").setColor(QStringLiteral("#00ff00"));
    // The text begins with a valid colour name and then goes on with more style rules. Accepting
    // it for its beginning would restyle other widgets, so the text has to be a colour as a whole.
    layer(project, "bottom").setColor(QStringLiteral("red; } QWidget { background: url(/tmp/x.png); } QCheckBox {"));
    QVERIFY(f.refresh(project));
    QCOMPARE(f.box("top")->styleSheet(), QStringLiteral("QCheckBox { color: #00ff00; }"));
    // A text that is not a colour gives the side's colour, and nothing else reaches the style sheet.
    QCOMPARE(f.box("bottom")->styleSheet(), QStringLiteral("QCheckBox { color: #4384e4; }"));
}

// Follows the line of text about the net through one pick after another on the same panel; each
// pick must also replace the highlight left by the one before.
void TestBoardviewPanel::netOfAPickedObject() {
    Fixture f;
    CADProject project = boardWithNets();
    // The confirmed net is stored on the part under its own pad name, p1, not under the combined
    // id used in connections. It is written in lower case here and shown as VCC.
    project.componentInstances()[0].confirmed_pad_nets.insert(QStringLiteral("p1"), QStringLiteral("vcc"));
    QVERIFY(f.refresh(project));
    const QString p1 = makeComponentPadId("r1", "p1");

    f.pick(QPointF(15, 10));
    QCOMPARE(f.net(), QStringLiteral("VCC · Контакт t1 · сеть net_A"));
    // The highlight covers the whole net, not just the picked trace: the pad and the pin joined to
    // t1 are in it as well. "amb" is lit here although picking it directly is ambiguous.
    const QHash<QString, Electrical::NetworkObjects> &highlight = f.panel.canvas()->electricalPath();
    QCOMPARE(highlight.keys(), QList<QString>({"top"}));
    QCOMPARE(highlight.value("top").traces, QSet<QString>({"t1"}));
    QCOMPARE(highlight.value("top").pads, QSet<QString>({"amb"}));
    QCOMPARE(highlight.value("top").componentPads, QSet<QString>({p1}));

    // The body of a placed part, then one of its pins.
    f.pick(QPointF(70, 20.6));
    // The pick at y = 20.6 is 0.6 mm below the part's centre line, clear of the pins, so it hits
    // the body. A body has no single net, so nothing is highlighted.
    QCOMPARE(f.net(), QStringLiteral("Футпринт выбран. Нажмите на отдельную ножку для показа цепи."));
    QVERIFY(f.panel.canvas()->electricalPath().isEmpty());
    QCOMPARE(f.panel.selectedComponentId(), QStringLiteral("r1"));
    f.pick(QPointF(69, 20));
    QCOMPARE(f.net(), QStringLiteral("VCC · Контакт %1 · сеть net_A").arg(p1));
    QCOMPARE(f.panel.selectedComponentId(), QStringLiteral("r1"));

    f.pick(QPointF(50, 30));
    // With two nets the panel names both and highlights neither, because choosing one would be a
    // guess.
    QCOMPARE(f.net(), QStringLiteral("Контакт amb: неоднозначно — net_A, net_C."));
    QVERIFY(f.panel.canvas()->electricalPath().isEmpty());
    QCOMPARE(f.panel.selectedComponentId(), QString());
    f.pick(QPointF(15, 30));
    QCOMPARE(f.net(), QStringLiteral("Контакт lonely: цепь не установлена."));
    // An empty spot on the board, which clears the line instead of leaving the last net standing.
    f.pick(QPointF(95, 45));
    QCOMPARE(f.net(), QString());
    // With the resistor display on, nothing picked asks for a pin; a net without resistors says why.
    f.panel.setShowElectricalPath(true);
    QCOMPARE(f.net(), QStringLiteral("Выберите отдельную ножку футпринта для показа цепи."));
    // R1 has no resistor category in this test, so the nets are not joined and the text gives the
    // reason after the net's name.
    f.pick(QPointF(15, 10));
    QCOMPARE(f.net(), QStringLiteral("VCC · Контакт t1 · сеть net_A · Переход через резистор не показан: назначенных "
                                     "резисторов нет."));
}

void TestBoardviewPanel::netsThroughResistors() {
    Fixture f;
    CADProject project = boardWithNets();
    // Spaces, capitals and the further word must not keep the part from being recognised as a
    // resistor.
    project.componentInstances()[0].definition_snapshot.component.category = QStringLiteral(" Resistor / SMD ");
    f.panel.setShowElectricalPath(true);
    QVERIFY(f.refresh(project));
    f.pick(QPointF(15, 10));
    // t1 is in net_A with pin 1 of R1, and pin 2 is in net_B, so the path goes on through R1 and
    // takes in t2. No confirmed net is set here, so the text has no leading name.
    QCOMPARE(f.net(), QStringLiteral("Контакт t1 · сеть net_A · через R1: net_B"));
    const Electrical::NetworkObjects top = f.panel.canvas()->electricalPath().value("top");
    QCOMPARE(top.traces, QSet<QString>({"t1", "t2"}));
    QCOMPARE(top.componentPads, QSet<QString>({makeComponentPadId("r1", "p1"), makeComponentPadId("r1", "p2")}));
    // Switched off, the same pin shows its own net only.
    f.panel.setShowElectricalPath(false);
    // Nothing is picked again: switching the display must rewrite the text and the highlight for
    // the present selection.
    QCOMPARE(f.net(), QStringLiteral("Контакт t1 · сеть net_A"));
    QCOMPARE(f.panel.canvas()->electricalPath().value("top").traces, QSet<QString>({"t1"}));
}

void TestBoardviewPanel::failedBuild() {
    Fixture f;
    QVERIFY(f.refresh(board()));
    // Touching a box makes this a choice of the user, which is what the last check looks for.
    f.box("top")->setChecked(false);
    CADProject broken = board();
    // The first layer is the outline, and without one the build fails. Its message goes to the
    // status line as it is, and the previous picture must not stay on the canvas.
    broken.layers().removeFirst();
    QVERIFY(f.refresh(broken));
    QCOMPARE(f.status(), QStringLiteral("Create one Board Outline CAD layer first."));
    QVERIFY(!f.panel.canvas()->snapshot());
    QCOMPARE(f.combo()->count(), 0);
    QVERIFY(f.boxes().isEmpty());
    // The choice of layers survives: the next good build still leaves TOP out.
    QVERIFY(f.refresh(board()));
    QCOMPARE(f.checked(), QStringList({"outline", "bottom"}));
}

// The builder blocks until the test lets it go. If it ran in the window's thread, refreshIssues()
// would never return.
void TestBoardviewPanel::buildRunsBesideTheWindow() {
    Fixture f;
    // The semaphore starts at zero, so the first acquire() waits.
    QSemaphore gate;
    f.panel.setSnapshotBuilder([&gate](const CADProject &) {
        gate.acquire();
        return snapshotNamed(QStringLiteral("built"));
    });
    CADProject project = board();
    f.panel.setProject(&project, f.build);
    f.panel.refreshIssues();
    QVERIFY(f.panel.isBuilding());
    QCOMPARE(f.status(), QStringLiteral("Чистая PCB пересчитывается…"));
    // The window keeps handling events meanwhile.
    bool ran = false;
    // The timer fires only if the event loop turns while the builder is blocked, and the check
    // after it shows that the build was still running then.
    QTimer::singleShot(0, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
    QVERIFY(f.panel.isBuilding());
    gate.release();
    QTRY_VERIFY(!f.panel.isBuilding());
    QCOMPARE(f.panel.issues().size(), 1);
    QCOMPARE(f.panel.issues().first().objectId, QStringLiteral("built"));
}

void TestBoardviewPanel::newerRefreshSupersedes() {
    Fixture f;
    QSemaphore gate;
    // Counted in the builder's thread and read in this one, hence atomic.
    std::atomic<int> builds = 0;
    f.panel.setSnapshotBuilder([&](const CADProject &project) {
        ++builds;
        gate.acquire();
        return snapshotNamed(project.name());
    });
    CADProject project = board();
    project.setName(QStringLiteral("first"));
    f.panel.setProject(&project, f.build);
    f.panel.refreshIssues();
    // Wait until the first build has really started. Otherwise the later refreshes could replace
    // it before it ran, and the count would come out lower.
    QTRY_COMPARE(builds.load(), 1);
    project.setName(QStringLiteral("second"));
    f.panel.refreshIssues();
    project.setName(QStringLiteral("third"));
    f.panel.refreshIssues();
    // Two permits, one for the running build and one for the newest request. A build for "second"
    // would use up the second permit and push the count to 3.
    gate.release(2);
    QTRY_VERIFY(!f.panel.isBuilding());
    // The running build finished unseen; of the two waiting, only the newest ran.
    QCOMPARE(builds.load(), 2);
    QCOMPARE(f.panel.issues().first().objectId, QStringLiteral("third"));
}

void TestBoardviewPanel::resultAfterClearIsDropped() {
    Fixture f;
    // A good build first, so that there is a picture on the canvas that has to be gone at the end.
    QVERIFY(f.refresh(board()));
    QSemaphore gate;
    f.panel.setSnapshotBuilder([&gate](const CADProject &) {
        gate.acquire();
        return snapshotNamed(QStringLiteral("late"));
    });
    f.panel.refreshIssues();
    // Clearing happens while the builder is still held at the gate, so its result is certain to
    // arrive late.
    f.panel.clear();
    gate.release();
    QTRY_VERIFY(!f.panel.isBuilding());
    // isBuilding() may be false before the late result is delivered; the short wait gives it time
    // to do harm if it were not dropped.
    QTest::qWait(50);
    QVERIFY(!f.panel.canvas()->snapshot());
    QVERIFY(f.panel.issues().isEmpty());
    QCOMPARE(f.status(), QString());

    // Likewise when the panel is given another project meanwhile.
    f.panel.refreshIssues();
    CADProject other = board();
    f.panel.setProject(&other, f.build);
    // The status is emptied at once, so the text about the running build does not stay beside a
    // project it does not belong to.
    QCOMPARE(f.status(), QString());
    gate.release();
    QTRY_VERIFY(!f.panel.isBuilding());
    QTest::qWait(50);
    QVERIFY(!f.panel.canvas()->snapshot());
}

void TestBoardviewPanel::exceptionBecomesTheMessage() {
    Fixture f;
    // The exception leaves the builder outside the window's thread, where it would end the program
    // if nothing caught it. That refresh() returns true shows that the panel also leaves its
    // building state.
    f.panel.setSnapshotBuilder([](const CADProject &) -> BoardSnapshotResult { throw std::runtime_error("boom"); });
    QVERIFY(f.refresh(board()));
    QCOMPARE(f.status(), QStringLiteral("Unexpected error while building the clean PCB view. boom"));
    QVERIFY(!f.panel.canvas()->snapshot());
}

void TestBoardviewPanel::projectTextsStayPlain() {
    Fixture f;
    // Read as rich text, the tag would vanish and the entity would turn into a plain ampersand, so
    // either change would show in the comparison.
    const QString id = QStringLiteral("<img src=x>&amp;");
    f.panel.setSnapshotBuilder([id](const CADProject &) { return snapshotNamed(id); });
    QVERIFY(f.refresh(board()));
    QTreeWidgetItem *item = f.tree()->topLevelItem(0);
    QCOMPARE(item->text(1), QStringLiteral("top / ") + id);
    QCOMPARE(item->text(2), QStringLiteral("reason <b>bold</b>"));
    // The tool tip shows the same text, not its markup.
    QTextDocument shown;
    // Qt tool tips recognise rich text by themselves, so the panel has to escape the text.
    // Rendering the tip and taking its plain text gives what the user would read.
    shown.setHtml(item->toolTip(1));
    QCOMPARE(shown.toPlainText(), QStringLiteral("top / ") + id);
    shown.setHtml(item->toolTip(2));
    QCOMPARE(shown.toPlainText(), QStringLiteral("reason <b>bold</b>"));
    QLabel *details = f.child<QLabel>("cleanPcbIssueDetails");
    // A label guesses its format by default; it must be fixed to plain text, as the reason comes
    // with markup.
    QCOMPARE(details->textFormat(), Qt::PlainText);
    QVERIFY(details->text().startsWith("reason <b>bold</b>"));
    QCOMPARE(f.child<QLabel>("cleanPcbStatus")->textFormat(), Qt::PlainText);
}

// With the interface in English the panel writes its own texts in English; after a switch it writes them again.
void TestBoardviewPanel::textsFollowTheLanguage() {
    // The language is set before the panel exists, so its first texts are already English. Being
    // declared first, the translator also outlives the panel.
    Localization::ApplicationMenuTranslator translator(nullptr);
    translator.setLanguage(kLanguageEnglish);
    Fixture f;
    QVERIFY(f.refresh(boardWithFillIssues()));
    QTreeWidgetItem *first = f.tree()->topLevelItem(0);
    QCOMPARE(first->text(0), QStringLiteral("Error"));
    QCOMPARE(first->text(3), QStringLiteral("Fix the narrow neck or split the independent parts into separate areas."));
    QCOMPARE(f.status(), QStringLiteral("Diagnostic view: errors: 1, warnings: 2. Copper that is not calculated is not "
                                        "filled; its outlines are dashed. Export is blocked until the critical errors "
                                        "are fixed."));
    QVERIFY(f.child<QLabel>("cleanPcbIssueDetails")->text().contains("\nWhat to do: Fix the narrow neck"));
    QCOMPARE(f.combo()->itemText(0), QStringLiteral("Layer overlay"));
    f.panel.setShowElectricalPath(true);
    QCOMPARE(f.net(), QStringLiteral("Pick a single footprint pin to show its net."));

    translator.setLanguage(kLanguageRussian);
    // The switch alone is not relied on: the panel is told to write its texts again, without a new
    // build.
    f.panel.applyLanguage();
    // The row pointer from before the switch is read again, so applyLanguage() has to change the
    // rows in place; rebuilding the tree would leave it dangling.
    QCOMPARE(first->text(0), QStringLiteral("Ошибка"));
    // issues() keeps the Russian hint in either language, and translation happens on display, so
    // both texts are equal again here.
    QCOMPARE(first->text(3), f.panel.issues().first().hint);
    QVERIFY(f.status().startsWith("Диагностический просмотр: ошибок 1, предупреждений 2."));
    QVERIFY(f.child<QLabel>("cleanPcbIssueDetails")->text().contains("\nЧто сделать: Исправьте"));
    QCOMPARE(f.combo()->itemText(0), QStringLiteral("Наложение слоёв"));
    QCOMPARE(f.net(), QStringLiteral("Выберите отдельную ножку футпринта для показа цепи."));
}

QTEST_MAIN(TestBoardviewPanel)
#include "test_boardview_panel.moc"
