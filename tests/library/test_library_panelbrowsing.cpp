#include "builtinfootprints.h"
#include "catalogassets.h"
#include "libraryfixtures.h"
#include "librarypanelfixture.h"
#include "uitextcatalog.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace ComponentLibrary;
using namespace LibraryPanelFixture;
namespace L = LibraryFixtures;

namespace {

const QString kKicadData = QStringLiteral(VELMORA_TEST_DATA_DIR "/library/kicad");

ComponentDefinition component(const QString &id, const QString &name, const QString &footprintId) {
    ComponentDefinition definition = L::packComponent(id, footprintId);
    definition.display_name = name;
    return definition;
}

// Footprints of one group, numbered.
QList<FootprintDefinition> chips(int count) {
    QList<FootprintDefinition> footprints;
    for (int i = 0; i < count; ++i) {
        FootprintDefinition footprint = chip0603Footprint();
        footprint.id = QStringLiteral("footprint.chip_%1").arg(i, 4, 10, QLatin1Char('0'));
        footprint.display_name = QStringLiteral("Chip %1").arg(i, 4, 10, QLatin1Char('0'));
        footprints.append(footprint);
    }
    return footprints;
}

ExternalFootprintEntry entry(const QString &library, const QString &name) {
    return {QStringLiteral("kicad"), library, name,
            QStringLiteral("/kicad/") + library + QStringLiteral(".pretty/") + name};
}

} // namespace

// The browsing half of the dock and its detail page: groups and library tree, result lists with their limit,
// kept selection and debounced search, KiCad footprints read on demand, the place actions, the detail page,
// datasheets and the Detected tab.
class TestLibraryPanelBrowsing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void footprintGroups_data();
    void footprintGroups();
    void libraryTree();
    void treeKeyChoosesTheSources_data();
    void treeKeyChoosesTheSources();
    void footprintListIsCapped();
    void selectionSurvivesRebuilds();
    void externalSearchNeedsEveryWord();
    void searchWaitsForAPause();
    void tabsKeepTheirSearchTexts();
    void kicadFootprintReadOnDemand();
    void placeComponentAndFootprint();
    void componentWithoutItsFootprint();
    void detailPageOpensAndCloses();
    void footprintDetails();
    void pinTypesInTheInterfaceLanguage();
    void officialDatasheet_data();
    void officialDatasheet();
    void localDatasheetMustBeAPdf_data();
    void localDatasheetMustBeAPdf();
    void catalogTextsArePlain();
    void detectedRows();

private:
    Panel &panel() { return *m_fixture->panel; }
    template <typename T> T *child(const char *name) { return m_fixture->child<T>(name); }
    QTabWidget *tabs() { return child<QTabWidget>("componentLibraryResultTabs"); }
    QTreeWidget *tree() { return child<QTreeWidget>("componentLibraryFootprintLibraryTree"); }
    void selectTreeKey(const QString &key);
    void openFootprintList(const QString &key);
    QString property(int row) { return child<QTableWidget>("componentLibraryProperties")->item(row, 1)->text(); }

    std::unique_ptr<Fixture> m_fixture;
};

void TestLibraryPanelBrowsing::init() {
    m_fixture = std::make_unique<Fixture>();
}

void TestLibraryPanelBrowsing::selectTreeKey(const QString &key) {
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        if ((*it)->data(0, kTreeKeyRole).toString() == key) {
            tree()->setCurrentItem(*it);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no tree key ") + key));
}

void TestLibraryPanelBrowsing::openFootprintList(const QString &key) {
    tabs()->setCurrentIndex(1);
    selectTreeKey(key);
    panel().openSelectedLibrary();
}

void TestLibraryPanelBrowsing::footprintGroups_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("group");
    QTest::newRow("user before package words") << "user.footprint.my_qfn"
                                               << "User_Footprints";
    QTest::newRow("user in capitals") << "USER.Footprint.x"
                                      << "User_Footprints";
    QTest::newRow("sot before soic") << "footprint.sot_soic"
                                     << "Package_TO_SOT_SMD";
    QTest::newRow("tssop") << "footprint.TSSOP20"
                           << "Package_SO";
    QTest::newRow("qfn") << "footprint.qfn32"
                         << "Package_QFP_QFN";
    QTest::newRow("dip") << "footprint.dip8"
                         << "Package_DIP_SIP";
    QTest::newRow("connector") << "footprint.connector_2"
                               << "Connector";
    QTest::newRow("anything else") << "footprint.0603"
                                   << "Chip_SMD";
}

void TestLibraryPanelBrowsing::footprintGroups() {
    QFETCH(QString, id);
    QFETCH(QString, group);
    QCOMPARE(Panel::footprintLibraryGroup(id), group);
}

void TestLibraryPanelBrowsing::libraryTree() {
    const auto topLevel = [this] {
        QStringList texts;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            texts << tree()->topLevelItem(i)->text(0);
        return texts;
    };
    panel().setCatalog(L::builtinCatalog(), QStringLiteral("/library"));
    QCOMPARE(topLevel(), QStringList({"All libraries", "Velmora built-in (8)"}));
    QStringList groups;
    for (int i = 0; i < tree()->topLevelItem(1)->childCount(); ++i)
        groups << tree()->topLevelItem(1)->child(i)->text(0);
    QCOMPARE(groups, QStringList({"Chip_SMD (4)", "Package_QFP_QFN (1)", "Package_SO (1)", "Package_TO_SOT_SMD (2)"}));
    QVERIFY(tree()->topLevelItem(1)->isExpanded());

    ExternalFootprintLibrary none;
    none.statusMessage = QStringLiteral("KiCad footprint directory was not found.");
    panel().setExternalFootprints(none);
    QCOMPARE(topLevel().last(), QStringLiteral("KiCad (0)"));
    QCOMPARE(tree()->topLevelItem(2)->toolTip(0), none.statusMessage);

    ExternalFootprintLibrary listing;
    listing.rootDirectory = QStringLiteral("/kicad");
    listing.entries = {entry("b_Lib", "X"), entry("A_Lib", "Y"), entry("b_Lib", "Z")};
    panel().setExternalFootprints(listing);
    QTreeWidgetItem *external = tree()->topLevelItem(2);
    QCOMPARE(external->text(0), QStringLiteral("KiCad (3)"));
    QCOMPARE(external->toolTip(0), QStringLiteral("/kicad"));
    QCOMPARE(external->child(0)->text(0), QStringLiteral("A_Lib (1)"));
    QCOMPARE(external->child(1)->data(0, kTreeKeyRole).toString(), QStringLiteral("external:b_Lib"));

    // The current entry survives a rebuild while it exists; else "All libraries".
    selectTreeKey(QStringLiteral("external:b_Lib"));
    panel().setExternalFootprints(listing);
    QCOMPARE(tree()->currentItem()->data(0, kTreeKeyRole).toString(), QStringLiteral("external:b_Lib"));
    panel().setExternalFootprints(ExternalFootprintLibrary());
    QCOMPARE(topLevel().size(), 2);
    QCOMPARE(tree()->currentItem()->data(0, kTreeKeyRole).toString(), QStringLiteral("all"));

    // The tree page counts libraries and footprints.
    panel().setExternalFootprints(listing);
    tabs()->setCurrentIndex(1);
    QCOMPARE(child<QLabel>("componentLibraryResultCount")->text(), QStringLiteral("6 libraries; 11 footprints"));
}

void TestLibraryPanelBrowsing::treeKeyChoosesTheSources_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("all, catalog first")
        << "all" << QStringList{"Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)\nSOT-23 / TO-236AB", "L:F"};
    QTest::newRow("every catalog footprint")
        << "builtin:*" << QStringList{"Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)\nSOT-23 / TO-236AB"};
    QTest::newRow("every KiCad footprint") << "external:*" << QStringList{"L:F"};
}

void TestLibraryPanelBrowsing::treeKeyChoosesTheSources() {
    QFETCH(QString, key);
    QFETCH(QStringList, rows);
    ComponentCatalog catalog;
    catalog.footprints = {sot23Footprint()};
    panel().setCatalog(catalog, QString());
    ExternalFootprintLibrary listing;
    listing.entries = {entry("L", "F")};
    panel().setExternalFootprints(listing);
    openFootprintList(key);
    QCOMPARE(rowTexts(m_fixture->footprintList()), rows);
}

void TestLibraryPanelBrowsing::footprintListIsCapped() {
    ComponentCatalog catalog;
    catalog.footprints = chips(900);
    panel().setCatalog(catalog, QString());
    openFootprintList(QStringLiteral("builtin:Chip_SMD"));
    QCOMPARE(m_fixture->footprintList()->model()->rowCount(), Panel::kFootprintListLimit);
    QCOMPARE(m_fixture->footprintList()->property("totalMatchCount").toInt(), 900);
    QCOMPARE(child<QLabel>("componentLibraryResultCount")->text(), QStringLiteral("Results: 750 / 900"));
    QCOMPARE(child<QLabel>("componentLibraryNavigationPath")->text(), QStringLiteral("Footprints  /  Chip_SMD"));
}

void TestLibraryPanelBrowsing::selectionSurvivesRebuilds() {
    ComponentCatalog catalog;
    catalog.footprints = {chip0805Footprint()};
    for (int i = 0; i < 60; ++i)
        catalog.components.append(component(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')),
                                            QStringLiteral("Part %1").arg(i, 2, 10, QLatin1Char('0')),
                                            chip0805Footprint().id));
    panel().show();
    panel().setCatalog(catalog, QString());
    QListView *list = m_fixture->componentList();
    QCOMPARE(currentRow(list), 0);
    selectRow(list, 40);
    list->scrollTo(list->currentIndex());
    const int scrolled = list->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    panel().setCatalog(catalog, QString());
    QCOMPARE(currentRow(list), 40);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);

    // The current part filtered away: the first row, at the top.
    auto *search = child<QLineEdit>("componentLibrarySearchEdit");
    search->setText(QStringLiteral("rc0805-c1"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(currentRow(list), 0);
    QCOMPARE(list->currentIndex().data(kDefinitionIdRole).toString(), QStringLiteral("c10"));
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    // Only the placeholder: no current row.
    search->setText(QStringLiteral("nothing"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(currentRow(list), -1);
    QCOMPARE(child<QLabel>("componentLibraryResultCount")->text(), QStringLiteral("Results: 0"));
}

void TestLibraryPanelBrowsing::externalSearchNeedsEveryWord() {
    ExternalFootprintLibrary listing;
    listing.entries = {entry("Package_SO", "SOIC-8_3.9x4.9mm"), entry("Package_SO", "TSSOP-8"),
                       entry("Resistor_SMD", "R_0603_SOIC")};
    panel().setExternalFootprints(listing);
    openFootprintList(QStringLiteral("all"));
    auto *search = child<QLineEdit>("componentLibrarySearchEdit");
    search->setText(QStringLiteral("   package_so    soic  "));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(rowTexts(m_fixture->footprintList()), QStringList{"Package_SO:SOIC-8_3.9x4.9mm"});
}

void TestLibraryPanelBrowsing::searchWaitsForAPause() {
    panel().setCatalog(L::builtinCatalog(), QString());
    QListView *list = m_fixture->componentList();
    auto *search = child<QLineEdit>("componentLibrarySearchEdit");
    auto *timer = panel().findChild<QTimer *>(QStringLiteral("componentLibrarySearchTimer"));
    QVERIFY(timer);
    QCOMPARE(rowTexts(list), QStringList{"BC817-40\nNexperia — BC817-40"});
    QTest::keyClicks(search, QStringLiteral("zz"));
    // Typing only restarts the pause; the list still shows what it showed.
    QVERIFY(timer->isActive());
    QCOMPARE(rowTexts(list), QStringList{"BC817-40\nNexperia — BC817-40"});
    QTRY_COMPARE(rowTexts(list), QStringList{"No matching records"});
    QVERIFY(!timer->isActive());
    // Enter rebuilds at once.
    search->clear();
    QVERIFY(timer->isActive());
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!timer->isActive());
    QCOMPARE(rowTexts(list).size(), 1);
    QVERIFY(rowTexts(list).first().startsWith(QStringLiteral("BC817")));
    // So does a tab switch.
    QTest::keyClicks(search, QStringLiteral("qq"));
    tabs()->setCurrentIndex(1);
    QVERIFY(!timer->isActive());
    QCOMPARE(rowTexts(list), QStringList{"No matching records"});
}

void TestLibraryPanelBrowsing::tabsKeepTheirSearchTexts() {
    auto *search = child<QLineEdit>("componentLibrarySearchEdit");
    search->setText(QStringLiteral("resistor"));
    openFootprintList(QStringLiteral("all"));
    QVERIFY(search->text().isEmpty());
    search->setText(QStringLiteral("0603"));
    tabs()->setCurrentIndex(0);
    QCOMPARE(search->text(), QStringLiteral("resistor"));
    tabs()->setCurrentIndex(1);
    QCOMPARE(search->text(), QStringLiteral("0603"));
    tabs()->setCurrentIndex(2); // the Detected tab keeps none of its own
    search->setText(QStringLiteral("ignored"));
    tabs()->setCurrentIndex(1);
    QCOMPARE(search->text(), QStringLiteral("0603"));
}

void TestLibraryPanelBrowsing::kicadFootprintReadOnDemand() {
    QList<FootprintDefinition> placed;
    panel().setPlaceFootprintCallback([&placed](const FootprintDefinition &footprint) { placed << footprint; });
    panel().setExternalFootprints(scanKicadLibraries(kKicadData));
    openFootprintList(QStringLiteral("external:Test_Lib"));
    QListView *list = m_fixture->footprintList();
    const QStringList rows = rowTexts(list);
    auto *place = child<QPushButton>("componentLibraryPlaceComponent");
    auto *open = child<QPushButton>("componentLibraryOpenDetails");

    selectRow(list, int(rows.indexOf(QStringLiteral("Test_Lib:Chip_Two_Pads"))));
    QVERIFY(place->isEnabled());
    QCOMPARE(place->text(), QStringLiteral("Place footprint"));
    QCOMPARE(child<QLabel>("componentLibrarySelectionTitle")->text(), QStringLiteral("Test_Lib:Chip_Two_Pads"));
    place->click();
    QCOMPARE(placed.size(), 1);
    QCOMPARE(placed.first().id, QStringLiteral("kicad.test_lib.chip_two_pads"));

    // A file the reader refuses: its message as the row's tool tip, and nothing to place or open.
    const int refused = int(rows.indexOf(QStringLiteral("Test_Lib:Custom_Pad")));
    selectRow(list, refused);
    const QString tip = list->model()->index(refused, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QStringLiteral("KiCad footprint PAD")), qPrintable(tip));
    QVERIFY(!place->isEnabled());
    QVERIFY(!open->isEnabled());
    QVERIFY(!child<QWidget>("componentLibraryDetailPage")->isVisibleTo(&panel()));
    QCOMPARE(child<QLabel>("componentLibrarySelectionTitle")->text(), QStringLiteral("—"));
    panel().placeSelectedFootprint();
    QCOMPARE(placed.size(), 1);
}

void TestLibraryPanelBrowsing::placeComponentAndFootprint() {
    panel().setCatalog(L::builtinCatalog(), QString());
    QList<DefinitionSnapshot> snapshots;
    auto *place = child<QPushButton>("componentLibraryPlaceComponent");
    QVERIFY(!place->isEnabled()); // no callback yet
    panel().setPlaceComponentCallback([&snapshots](const DefinitionSnapshot &snapshot) { snapshots << snapshot; });
    QVERIFY(place->isEnabled());
    panel().showComponentDetails();
    QVERIFY(panel().isDetailPageShown());
    place->click();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().component, bc817Component());
    QCOMPARE(snapshots.first().footprint, sot23Footprint());
    QVERIFY(!panel().isDetailPageShown());

    // Refused while a placement runs.
    panel().setPlacementActive(true, false);
    QVERIFY(!place->isEnabled());
    panel().placeSelectedComponent();
    QCOMPARE(snapshots.size(), 1);
}

void TestLibraryPanelBrowsing::componentWithoutItsFootprint() {
    ComponentCatalog catalog;
    catalog.components = {component(QStringLiteral("c"), QStringLiteral("Lonely"), QStringLiteral("footprint.gone"))};
    panel().setCatalog(catalog, QString());
    panel().setPlaceComponentCallback([](const DefinitionSnapshot &) {});
    QVERIFY(!child<QPushButton>("componentLibraryPlaceComponent")->isEnabled());
    QVERIFY(child<QPushButton>("componentLibraryOpenDetails")->isEnabled());
    panel().showComponentDetails();
    QCOMPARE(property(5), QStringLiteral("footprint.gone")); // package
    QCOMPARE(property(6), QStringLiteral("—"));              // body size
    QCOMPARE(property(7), QStringLiteral("0"));              // pads
    QVERIFY(child<QGraphicsView>("componentLibraryFootprintPreview")->scene()->items().isEmpty());

    // Of two versions of the default footprint, the newer by number is shown (1.10 after 1.2).
    FootprintDefinition older = chip0805Footprint();
    older.id = QStringLiteral("footprint.gone");
    older.version = QStringLiteral("1.2");
    FootprintDefinition newer = older;
    newer.version = QStringLiteral("1.10");
    newer.display_name = QStringLiteral("Newer");
    catalog.footprints = {older, newer};
    panel().setCatalog(catalog, QString());
    QCOMPARE(property(5), QStringLiteral("Newer"));
}

void TestLibraryPanelBrowsing::detailPageOpensAndCloses() {
    panel().show();
    panel().setCatalog(L::builtinCatalog(), QString());
    QList<bool> reports;
    panel().setDetailsVisibilityCallback([&reports](bool open) { reports << open; });
    auto *splitter = child<QSplitter>("componentLibraryContentSplitter");
    panel().closeDetails(); // already hidden: nothing reported
    QVERIFY(reports.isEmpty());
    panel().showComponentDetails();
    QCOMPARE(reports, QList<bool>{true});
    QCOMPARE(child<QLabel>("componentLibraryNavigationPath")->text(), QStringLiteral("Components  /  BC817-40"));
    const QList<int> first = splitter->sizes();
    QVERIFY2(qAbs(first.at(0) * 420 - first.at(1) * 320) < 420 * 4, qPrintable(QString::number(first.at(0))));
    splitter->setSizes({600, 300});
    const QList<int> chosen = splitter->sizes();
    child<QPushButton>("componentLibraryNavigationBack")->click();
    QCOMPARE(reports, QList<bool>({true, false}));
    QVERIFY(!panel().isDetailPageShown());
    panel().showComponentDetails();
    QVERIFY2(qAbs(splitter->sizes().at(0) - chosen.at(0)) <= 5, qPrintable(QString::number(splitter->sizes().at(0))));
    // A tab switch closes the page.
    tabs()->setCurrentIndex(2);
    QCOMPARE(reports, QList<bool>({true, false, true, false}));
}

void TestLibraryPanelBrowsing::footprintDetails() {
    FootprintDefinition footprint = soic8Footprint();
    FootprintPad &pin1 = footprint.pads.first();
    pin1.shape = PadShape::OVAL;
    pin1.center_mm = QPointF(1.27, -0.5);
    pin1.rotation_degrees = 45.0;
    panel().showFootprint(footprint);
    auto *pads = child<QTableWidget>("componentLibraryPinsPads");
    QCOMPARE(pads->columnCount(), 5);
    QCOMPARE(pads->horizontalHeaderItem(2)->text(), QStringLiteral("Center (mm)"));
    QCOMPARE(pads->item(0, 0)->text(), pin1.pin_number);
    QCOMPARE(pads->item(0, 2)->text(), QStringLiteral("1.270, -0.500"));
    QCOMPARE(pads->item(0, 4)->text(), QStringLiteral("45.0°"));
    QCOMPARE(property(3), Panel::formatSizeMm(footprint.body_size_mm));
    QCOMPARE(Panel::formatSizeMm(QSizeF(1.6, 0.8)), QStringLiteral("1.600 x 0.800 mm"));

    // The PIN 1 pad: an ellipse in its own colour, turned; its number upright, centred on it.
    QGraphicsScene *scene = child<QGraphicsView>("componentLibraryFootprintPreview")->scene();
    QGraphicsEllipseItem *ellipse = nullptr;
    QGraphicsSimpleTextItem *number = nullptr;
    for (QGraphicsItem *item : scene->items()) {
        if (auto *shape = qgraphicsitem_cast<QGraphicsEllipseItem *>(item))
            ellipse = shape;
        if (auto *text = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item); text && text->pos().x() > 1.0)
            number = text->text() == pin1.pin_number ? text : number;
    }
    QVERIFY(ellipse);
    QCOMPARE(ellipse->brush().color(), QColor(QStringLiteral("#ffcc33")));
    QCOMPARE(ellipse->rotation(), 45.0);
    QCOMPARE(ellipse->pos(), pin1.center_mm);
    QVERIFY(number);
    QCOMPARE(number->rotation(), 0.0);
    const QPointF centre = number->mapToScene(number->boundingRect().center());
    QVERIFY(qAbs(centre.x() - 1.27) < 1e-9 && qAbs(centre.y() + 0.5) < 1e-9);
    QCOMPARE(scene->sceneRect(), scene->itemsBoundingRect().adjusted(-0.6, -0.6, 0.6, 0.6));
}

void TestLibraryPanelBrowsing::pinTypesInTheInterfaceLanguage() {
    ComponentDefinition definition = bc817Component();
    definition.pins.first().electrical_type = PinElectricalType::NOT_CONNECTED;
    panel().showComponent(definition);
    auto *pins = child<QTableWidget>("componentLibraryPinsPads");
    QCOMPARE(pins->item(0, 2)->text(), QStringLiteral("Not connected"));
    QCOMPARE(pins->horizontalHeaderItem(0)->text(), QStringLiteral("Number"));
    panel().setLanguage(kLanguageRussian);
    panel().showComponent(definition);
    QCOMPARE(pins->item(0, 2)->text(), QStringLiteral("Не подключён"));
    QCOMPARE(pins->horizontalHeaderItem(0)->text(), QStringLiteral("Номер"));
}

void TestLibraryPanelBrowsing::officialDatasheet_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("shownHost"); // in the question asked first
    QTest::newRow("https") << "https://example.com/d.pdf" << true << "example.com";
    // The pack chose the link: a lookalike host is shown in its ASCII form before anything opens.
    QTest::newRow("host with a Cyrillic letter")
        << QString::fromUtf8("https://\u0430pple.com/d.pdf") << true << "xn--pple-43d.com";
    QTest::newRow("https to this machine") << "https://127.0.0.1/d.pdf" << false << QString();
    QTest::newRow("https to this machine, as a number") << "https://2130706433/d.pdf" << false << QString();
    QTest::newRow("https to localhost") << "https://localhost:8443/d.pdf" << false << QString();
    QTest::newRow("https to [::1]") << "https://[::1]/d.pdf" << false << QString();
    QTest::newRow("https to a private address") << "https://192.168.1.1/d.pdf" << false << QString();
    // One rule for every link the program opens: https, a host, no login.
    QTest::newRow("http") << "http://example.com/d.pdf" << false << QString();
    QTest::newRow("http to this machine") << "http://127.0.0.1/d.pdf" << false << QString();
    QTest::newRow("https without a host") << "https:/etc/passwd" << false << QString();
    QTest::newRow("https with an empty host") << "https:///etc/passwd" << false << QString();
    QTest::newRow("https with a login") << "https://user:secret@example.com/d.pdf" << false << QString();
    QTest::newRow("ftp") << "ftp://example.com/d.pdf" << false << QString();
    QTest::newRow("a local file") << "file:///etc/passwd" << false << QString();
}

void TestLibraryPanelBrowsing::officialDatasheet() {
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QFETCH(QString, shownHost);
    ComponentCatalog catalog = L::builtinCatalog();
    catalog.components.first().datasheets.first().official_url = url;
    panel().setCatalog(catalog, QString());
    panel().showComponentDetails();
    auto *official = child<QPushButton>("componentLibraryOpenOfficial");
    QVERIFY(official->isEnabled());
    QVERIFY(!child<QPushButton>("componentLibraryOpenLocal")->isEnabled());
    official->click();
    QCOMPARE(m_fixture->opener.opened, opened ? QList<QUrl>{QUrl(url, QUrl::TolerantMode)} : QList<QUrl>());
    if (opened) {
        QCOMPARE(m_fixture->prompts.prompts().size(), 1);
        QCOMPARE(m_fixture->prompts.prompts().first().kind, QStringLiteral("question"));
        QCOMPARE(m_fixture->prompts.prompts().first().text,
                 QStringLiteral("The datasheet opens in the browser from the site\n\n%1\n\nOpen it?").arg(shownHost));
        // Answered No, nothing opens.
        m_fixture->prompts.clearPrompts();
        m_fixture->opener.opened.clear();
        m_fixture->prompts.addAnswer(int(QMessageBox::No));
        official->click();
        QVERIFY(m_fixture->opener.opened.isEmpty());
        QCOMPARE(m_fixture->prompts.prompts().size(), 1);
    } else {
        QCOMPARE(m_fixture->prompts.prompts().size(), 1);
        QCOMPARE(m_fixture->prompts.prompts().first().title, QStringLiteral("Components and Footprints"));
        QCOMPARE(m_fixture->prompts.prompts().first().text, QStringLiteral("Unable to open the selected datasheet."));
    }
}

void TestLibraryPanelBrowsing::localDatasheetMustBeAPdf_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a PDF") << "sheet.pdf" << QByteArray("%PDF-1.7\n...") << true;
    QTest::newRow("a script named PDF") << "sheet.pdf" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
    QTest::newRow("a desktop entry") << "sheet.desktop" << QByteArray("%PDF-[Desktop Entry]") << false;
    QTest::newRow("missing") << QString() << QByteArray() << false;
}

void TestLibraryPanelBrowsing::localDatasheetMustBeAPdf() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opened);
    const QString root = m_fixture->dir.filePath(QStringLiteral("library"));
    const QString relative = QStringLiteral("assets/") + (fileName.isEmpty() ? QStringLiteral("gone.pdf") : fileName);
    if (!fileName.isEmpty())
        QVERIFY(L::writeFile(QDir(root).filePath(relative), bytes));
    QVERIFY(QDir().mkpath(QDir(root).filePath(QStringLiteral("assets"))));
    ComponentCatalog catalog = L::builtinCatalog();
    CatalogAsset asset;
    asset.id = QStringLiteral("asset.sheet");
    asset.kind = CatalogAssetKind::DATASHEET;
    asset.relative_path = relative;
    catalog.assets = {asset};
    catalog.components.first().datasheets.first().local_cache_key = asset.id;
    panel().setCatalog(catalog, root);
    panel().showComponentDetails();
    auto *local = child<QPushButton>("componentLibraryOpenLocal");
    QVERIFY(local->isEnabled());
    local->click();
    if (opened) {
        QCOMPARE(m_fixture->opener.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(root).filePath(relative))});
        QVERIFY(m_fixture->prompts.prompts().isEmpty());
    } else {
        QVERIFY(m_fixture->opener.opened.isEmpty());
        QCOMPARE(m_fixture->prompts.prompts().size(), 1);
        QCOMPARE(m_fixture->prompts.prompts().first().kind, QStringLiteral("warning"));
    }
}

void TestLibraryPanelBrowsing::catalogTextsArePlain() {
    ComponentCatalog catalog = L::builtinCatalog();
    catalog.components.first().display_name = QStringLiteral("<b>BC817</b>");
    catalog.components.first().description = QStringLiteral("<img src=x>");
    panel().setCatalog(catalog, QString());
    panel().showComponentDetails();
    auto *title = child<QLabel>("componentLibrarySelectionTitle");
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("<b>BC817</b>"));
    QCOMPARE(child<QLabel>("componentLibraryNavigationPath")->textFormat(), Qt::PlainText);
    const QString tip = m_fixture->componentList()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(!tip.contains(QStringLiteral("<img")), qPrintable(tip));
    QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(), QStringLiteral("<img src=x>"));
}

void TestLibraryPanelBrowsing::detectedRows() {
    DetectedPart first;
    first.detected_index = 3;
    first.reference_designator = QStringLiteral("R7");
    first.value_or_marking = QStringLiteral("10k");
    DetectedPart second;
    second.detected_index = 0;
    second.reference_designator = QStringLiteral("U1");
    second.component_type = QStringLiteral("IC");
    second.value_or_marking = QStringLiteral("LM358");
    panel().setDetectedParts({first, second});
    auto *table = child<QTableWidget>("componentLibraryDetectedPartsTable");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("R7"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral(" — 10k"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("—"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Not found"));
    QCOMPARE(table->item(0, 3)->foreground().color(), QColor(QStringLiteral("#ff6b6b")));
    QCOMPARE(table->item(1, 2)->data(kDetectedIndexRole).toInt(), 0);
    QCOMPARE(table->item(1, 1)->toolTip(), QStringLiteral("No reliable component or package match"));
    QCOMPARE(table->currentRow(), 0);

    panel().showDetectedPart(99);
    QCOMPARE(tabs()->currentIndex(), 2);
    QVERIFY(!panel().isDetailPageShown());
    QCOMPARE(child<QLabel>("componentLibraryResultCount")->text(),
             QStringLiteral("2 detected; 0 ready; 0 require selection"));
    // A row without a match or candidate opens no detail page and cannot be opened.
    panel().showDetectedPart(0);
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(!panel().isDetailPageShown());
    QVERIFY(!child<QPushButton>("componentLibraryOpenDetails")->isEnabled());

    // The package index follows the catalog and the KiCad listing, not the detected parts.
    QVERIFY(panel().packageIndex().candidates.isEmpty());
    panel().setCatalog(L::builtinCatalog(), QString());
    QCOMPARE(panel().packageIndex().candidates.value(QStringLiteral("0603")).size(), 1);
    ExternalFootprintLibrary listing;
    listing.entries = {entry("Resistor_SMD", "R_0603_1608Metric")};
    panel().setExternalFootprints(listing);
    QCOMPARE(panel().packageIndex().candidates.value(QStringLiteral("0603")).size(), 2);
    QCOMPARE(table->rowCount(), 2);
}

QTEST_MAIN(TestLibraryPanelBrowsing)
#include "test_library_panelbrowsing.moc"
