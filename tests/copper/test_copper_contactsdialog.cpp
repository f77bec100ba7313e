/*
 * These tests build the copper area dialog on a prepared board and check its contact table,
 * preview, fields and warnings, then the message box that reports problems after applying. Most go
 * from board() to Shown, which opens the dialog's widgets by object name, and then read rows,
 * colours and contactModes(). The dialog receives pointers into the Board, so the Board is
 * declared first and must outlive Shown. The message box blocks its caller, so the last two tests
 * arm whenModal() before they open it.
 */
#include "copperfixtures.h"
#include "interfacetextwalk.h"

#include "applicationmenutranslator.h"
#include "groundplanedialog.h"
#include "groundplanewarnings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

using namespace fixtures;

namespace {

// The edited layer must be at index 0 and the edited area must be the first on it, because
// inner(), area() and Shown rely on these positions.
struct Board {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;

    ProjectImage &inner() { return layers[0]; }
    // Returns a copy, so a test can change nets or errors on the edited area while the layer keeps
    // its stored one.
    CopperArea area() const { return layers.at(0).copperAreas().first(); }
};

// An inner copper layer L1 under TOP (L2): the edited area area_1 (net N1) is crossed by a trace and holds a pad,
// a plain VIA, a through VIA that only passes and one whose contact is isolated from planes; area_2 (net N2),
// area_3 (no net, with a rule about area_1) and a void lie beside it; a trace lies far away.
Board board() {
    Board b;
    b.layers = {copperLayer(QStringLiteral("L1"), QStringLiteral("INNER")),
                copperLayer(QStringLiteral("L2"), QStringLiteral("TOP"))};
    // The passing VIA sits at pixel (420, 420), inside area_1. Its L1 recipe is Passage, so it
    // goes through the edited layer without contact.
    b.links.append(throughVia(b.layers, QStringLiteral("tv"), QPointF(420, 420), 0.4,
                              {recipe(QStringLiteral("L2"), ThroughViaStackLayer::Contact),
                               recipe(QStringLiteral("L1"), ThroughViaStackLayer::Passage)}));
    // On L1 this VIA has 0.8 mm copper, and the last recipe argument marks the contact as isolated
    // from planes.
    b.links.append(throughVia(b.layers, QStringLiteral("tv2"), QPointF(650, 580), 0.4,
                              {recipe(QStringLiteral("L2"), ThroughViaStackLayer::Contact),
                               recipe(QStringLiteral("L1"), ThroughViaStackLayer::Contact, 0.8, true)}));
    ProjectImage &layer = b.inner();
    // The list is read back and extended, because setVias replaces the whole list and would drop
    // any VIA already placed on the layer for the links.
    QList<CADVia> vias = layer.vias();
    vias.append(via(QStringLiteral("v1"), QPointF(690, 590), 4.0));
    layer.setVias(vias);
    // With area_1 spanning x from 400 to 700, t_in runs from 380 to 720 and crosses both of its
    // sides. At y = 100, t_far is well clear of the area's top edge at 400.
    layer.setTraces({trace(QStringLiteral("t_in"), {QPointF(380, 500), QPointF(720, 500)}, 0.3),
                     trace(QStringLiteral("t_far"), {QPointF(100, 100), QPointF(200, 100)}, 0.3)});
    layer.setPads({pad(QStringLiteral("p1"), QRect(500, 450, 10, 20), 1.0, 2.0)});
    CopperArea area = plane(QStringLiteral("area_1"), QRect(400, 400, 300, 200), QStringLiteral("N1"));
    // Two of these rules name objects that exist and two name objects that do not. The last two
    // produce the rows marked as missing.
    area.overrides = {{QStringLiteral("via:tv"), ContactMode::Isolate},
                      {QStringLiteral("trace:t_far"), ContactMode::Connect},
                      {QStringLiteral("via:gone"), ContactMode::Isolate},
                      {QStringLiteral("pad:zzz"), ContactMode::Connect}};
    CopperArea second = plane(QStringLiteral("area_2"), QRect(800, 400, 100, 100), QStringLiteral("N2"));
    second.has_copper_contact_rules = false;
    CopperArea third = plane(QStringLiteral("area_3"), QRect(800, 600, 100, 100), QString());
    // This rule is stored on area_3 and points back at area_1, so the dialog has to look for rules
    // on the other area as well as on the edited one.
    third.overrides = {{QStringLiteral("area:area_1"), ContactMode::Isolate}};
    // The edited area goes first because area() takes the first entry.
    layer.setCopperAreas({area, second, third,
                          copperVoid(QStringLiteral("void_1"),
                                     {QPointF(600, 420), QPointF(620, 420), QPointF(620, 440), QPointF(600, 440)})});
    return b;
}

// Bundles the dialog with the widgets the tests read most. The table and the view belong to the
// dialog, so both pointers are valid only as long as it lives.
struct Shown {
    std::unique_ptr<GroundPlane::Dialog> dialog;
    QTableWidget *table = nullptr;
    QGraphicsView *view = nullptr;

    // With withLayer false the dialog gets a null layer but still the layer list and links, which
    // is the case where nothing can be collected.
    explicit Shown(Board &b, const CopperArea &area, bool withLayer = true) {
        dialog = std::make_unique<GroundPlane::Dialog>(area, nullptr, withLayer ? &b.layers[0] : nullptr, &b.layers,
                                                       &b.links, nullptr);
        // findChild returns null for an unknown name, so the object names are part of what these
        // tests depend on.
        table = dialog->findChild<QTableWidget *>(QStringLiteral("copperContacts"));
        view = dialog->findChild<QGraphicsView *>(QStringLiteral("copperContactPreview"));
    }

    QString cell(int row, int column) const { return table->item(row, column)->text(); }
    // The key is kept as user data beside the visible label, so a row can be identified whatever
    // language the label is shown in.
    QString key(int row) const { return table->item(row, 0)->data(Qt::UserRole).toString(); }
    QComboBox *combo(int row) const { return static_cast<QComboBox *>(table->cellWidget(row, 2)); }
    // Returns -1 when no row has the key, which some tests use to show that a row is absent.
    int rowOf(const QString &key) const {
        for (int row = 0; row < table->rowCount(); ++row)
            if (this->key(row) == key)
                return row;
        return -1;
    }
    QPushButton *button(const QString &name) const { return dialog->findChild<QPushButton *>(name); }
    // Finds a row's shape by the row number stored in its data slot 0. An item without that data
    // would read as row 0, so items at height 0 or below are skipped first.
    QGraphicsPathItem *item(int row) const {
        for (QGraphicsItem *item : view->scene()->items())
            if (item->zValue() > 0.0 && item->data(0).toInt() == row)
                return static_cast<QGraphicsPathItem *>(item);
        return nullptr;
    }
    // Warning labels are recognised by their text colour. The texts keep the order findChildren
    // gives, and fillWarnings relies on the fill error coming before the list of fill warnings.
    QStringList warnings() const {
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->styleSheet() == QLatin1String("color:#dc9c45"))
                texts.append(label->text());
        return texts;
    }
    // Each select call adds to the current selection, so the old one is cleared first. The Rows
    // flag widens the index in column 0 to the whole row.
    void selectRows(const QList<int> &rows) {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Runs `inspect` once on the modal message box that `matches`, as soon as it shows.
void whenModal(std::function<bool(const QMessageBox *)> matches, std::function<void(QMessageBox *)> inspect) {
    // The timer is on the heap because it must outlive this function, which returns at once. The
    // caller then opens the modal box, and the timer keeps firing inside that box's own event
    // loop.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, matches, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Any other box, or one not yet visible, leaves the timer running. That lets two watchers
        // wait side by side for different boxes.
        if (!box || !box->isVisible() || !matches(box))
            return;
        // The timer stops before inspect runs, since inspect may click a button that opens a
        // second box. That box's event loop would otherwise fire this timer again.
        timer->stop();
        // The timer is still emitting its signal here, so it is deleted later from the event loop
        // rather than at once.
        timer->deleteLater();
        inspect(box);
    });
    timer->start();
}

// Matches the object name, because the title differs between applied and refused changes.
bool isWarning(const QMessageBox *box) {
    return box->objectName() == QLatin1String("groundPlaneWarning");
}

} // namespace

class TestCopperContactsDialog : public QObject {
    Q_OBJECT

private slots:
    void rowsInTheirThreeKinds();
    void netTextAndFields_data();
    void netTextAndFields();
    void modeButtonsAndContactModes();
    void clearingMissingRules();
    void filterOverLabelAndKey_data();
    void filterOverLabelAndKey();
    void tableAndPreviewSelectTogether();
    void withoutLayerOnlyMissingRows();
    void fillWarnings();
    void contactErrorKeepsThePartialList();
    void namesArePlainText();
    void previewZoomLimits();
    void oneLanguageAtATime_data();
    void oneLanguageAtATime();
    void applyWarnings_data();
    void applyWarnings();
    void showViaFailure();
};

// The rows come in three groups: collected objects of the layer, other copper areas, then rules
// whose object is not found, sorted by key. The edited area and the void get no row.
void TestCopperContactsDialog::rowsInTheirThreeKinds() {
    Board b = board();
    Shown s(b, b.area());
    // The mode is the index in the row's combo box: 0 automatic, 1 connect, 2 isolate. A locked
    // row cannot be set to connect.
    struct Expected {
        const char *key;
        const char *label;
        const char *restriction;
        bool locked;
        int mode;
    };
    // Row tv is locked because it only passes, tv2 because it is isolated from planes, and the
    // last two because their objects do not exist. Area_2 has net N2 against N1. Area_3 has no
    // net, and its mode 2 comes from its own rule about area_1.
    const Expected expected[] = {
        {"via:tv", "VIA tv", "Проход / Passage", true, 2},
        {"via:tv2", "VIA tv2", "Изоляция VIA", true, 0},
        {"via:v1", "VIA v1", "", false, 0},
        {"trace:t_in", "Трасса / Trace t_in", "", false, 0},
        {"trace:t_far", "Трасса / Trace t_far", "", false, 1},
        {"pad:p1", "Площадка / Pad 1 p1", "", false, 0},
        {"area:area_2", "Медная область / Area area_2", "Разные цепи", false, 0},
        {"area:area_3", "Медная область / Area area_3", "Нужно касание меди", false, 2},
        {"pad:zzz", "Отсутствует / Missing: pad:zzz", "Нет объекта", true, 1},
        {"via:gone", "Отсутствует / Missing: via:gone", "Нет объекта", true, 2},
    };
    // A wrong row count ends the test here, so the loop below cannot read past the expected array.
    QCOMPARE(s.table->rowCount(), int(std::size(expected)));
    for (int row = 0; row < s.table->rowCount(); ++row) {
        const Expected &e = expected[row];
        QCOMPARE(s.key(row), QString::fromUtf8(e.key));
        QCOMPARE(s.table->item(row, 0)->toolTip(), QString::fromUtf8(e.key));
        QCOMPARE(s.cell(row, 0), QString::fromUtf8(e.label));
        QCOMPARE(s.cell(row, 3), QString::fromUtf8(e.restriction));
        QCOMPARE(s.combo(row)->property("locked").toBool(), e.locked);
        QCOMPARE(s.combo(row)->currentIndex(), e.mode);
        // A combo box uses a standard item model by default, which allows a single entry to be
        // disabled. Connect is the one that depends on the lock.
        const auto *model = qobject_cast<QStandardItemModel *>(s.combo(row)->model());
        QCOMPARE(model->item(1)->isEnabled(), !e.locked);
        QCOMPARE(s.combo(row)->itemText(1), QStringLiteral("Соединить"));
        // Missing rows have no geometry; every other row has its item in the preview.
        QCOMPARE(s.item(row) == nullptr, QString::fromUtf8(e.key) == QLatin1String("pad:zzz") ||
                                             QString::fromUtf8(e.key) == QLatin1String("via:gone"));
    }
    // Pixel (690, 590) at 0.1 mm per pixel gives 69 and 59 mm. An area is listed by its centre, so
    // area_2 from (800, 400), 100 pixels square, gives 85 and 45. A missing object shows zeros.
    QCOMPARE(s.cell(2, 1), QStringLiteral("69.000; 59.000"));
    QCOMPARE(s.cell(6, 1), QStringLiteral("85.000; 45.000"));
    QCOMPARE(s.cell(8, 1), QStringLiteral("0.000; 0.000"));
    QCOMPARE(s.table->horizontalHeaderItem(1)->text(), QStringLiteral("X; Y, мм"));
    // Objects lie above other areas, both above the edited area.
    QCOMPARE(s.item(0)->zValue(), 1.0);
    QCOMPARE(s.item(6)->zValue(), 0.5);
    // The number in brackets counts the rules without an object, here pad:zzz and via:gone.
    QCOMPARE(s.button(QStringLiteral("clearMissingCopperContacts"))->text(),
             QStringLiteral("Убрать отсутствующие связи (2)"));
    // The table's and the dialog's own styles; the check mark picture is among the program's resources.
    QVERIFY(s.dialog->styleSheet().contains(QStringLiteral(":/resources/checkbox_check.xpm")));
    QVERIFY(QFile::exists(QStringLiteral(":/resources/checkbox_check.xpm")));
}

// A ground plane without explicit rules shows GND whatever net is stored. With explicit rules, or
// on an area that is not a ground plane, the stored net is shown, even when empty.
void TestCopperContactsDialog::netTextAndFields_data() {
    QTest::addColumn<bool>("groundPlane");
    QTest::addColumn<bool>("explicitRules");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("shown");
    QTest::newRow("legacy GND plane") << true << false << ""
                                      << "GND";
    QTest::newRow("legacy GND plane with a stored net") << true << false << "N5"
                                                        << "GND";
    QTest::newRow("explicit rules without net") << true << true << ""
                                                << "";
    QTest::newRow("explicit rules with net") << true << true << "N5"
                                             << "N5";
    QTest::newRow("manual area") << false << false << "N7"
                                 << "N7";
}

void TestCopperContactsDialog::netTextAndFields() {
    QFETCH(bool, groundPlane);
    QFETCH(bool, explicitRules);
    QFETCH(QString, net);
    QFETCH(QString, shown);
    Board b = board();
    CopperArea area = b.area();
    area.ground_plane = groundPlane;
    area.explicit_copper_rules = explicitRules;
    area.copper_net = net;
    // Starting from false makes the final check meaningful, because ticking the box must then
    // change the result.
    area.auto_refill = false;
    // The value lies between the spin box limits of 0.05 and 10.0, so it comes back unclamped.
    area.ground_clearance_mm = 0.35;
    Shown s(b, area);
    QCOMPARE(s.dialog->objectName(), QStringLiteral("groundPlaneDialog"));
    QCOMPARE(s.dialog->windowTitle(), QStringLiteral("Медная область — контакты и зазоры / Copper contacts"));
    QCOMPARE(s.dialog->findChild<QLineEdit *>(QStringLiteral("copperPlaneNet"))->text(), shown);
    QCOMPARE(s.dialog->netName(), shown);
    QCOMPARE(s.dialog->findChild<QLineEdit *>(QStringLiteral("copperPlaneNet"))->maxLength(), 80);
    QVERIFY(!s.dialog->autoRefill());
    QCOMPARE(s.dialog->clearanceMillimeters(), 0.35);
    const auto *clearance = s.dialog->findChild<QDoubleSpinBox *>(QStringLiteral("groundPlaneClearance"));
    QCOMPARE(clearance->minimum(), 0.05);
    QCOMPARE(clearance->maximum(), 10.0);
    // The getter follows the checkbox at once, without the dialog being accepted.
    s.dialog->findChild<QCheckBox *>(QStringLiteral("groundPlaneEnabled"))->setChecked(true);
    QVERIFY(s.dialog->autoRefill());
}

void TestCopperContactsDialog::modeButtonsAndContactModes() {
    Board b = board();
    Shown s(b, b.area());
    // Four entries are the stored rules of area_1, including those for missing objects. The fifth
    // is the rule area_3 keeps about area_1. Rows left on automatic do not appear in the map.
    const QMap<QString, int> stored{{QStringLiteral("via:tv"), 2},
                                    {QStringLiteral("trace:t_far"), 1},
                                    {QStringLiteral("area:area_3"), 2},
                                    {QStringLiteral("pad:zzz"), 1},
                                    {QStringLiteral("via:gone"), 2}};
    QCOMPARE(s.dialog->contactModes(), stored);
    QList<int> all;
    for (int row = 0; row < s.table->rowCount(); ++row)
        all.append(row);
    s.selectRows(all);
    // The mode buttons act on the selected rows. Automatic means no rule, so setting it everywhere
    // empties the map, and this also puts the locked rows at 0 for the next check.
    s.button(QStringLiteral("copperContactsMode0"))->click();
    QVERIFY(s.dialog->contactModes().isEmpty());
    // Connect leaves the locked rows (passage, isolated VIA, missing objects) alone.
    s.button(QStringLiteral("copperContactsMode1"))->click();
    for (int row = 0; row < s.table->rowCount(); ++row)
        QCOMPARE(s.combo(row)->currentIndex(), s.combo(row)->property("locked").toBool() ? 0 : 1);
    // Ten rows minus the four locked ones leaves six connected.
    QCOMPARE(s.dialog->contactModes().size(), qsizetype(6));
    // Isolate reaches them.
    s.selectRows({s.rowOf(QStringLiteral("via:tv")), s.rowOf(QStringLiteral("via:v1"))});
    s.button(QStringLiteral("copperContactsMode2"))->click();
    QCOMPARE(s.dialog->contactModes().value(QStringLiteral("via:tv")), 2);
    QCOMPARE(s.dialog->contactModes().value(QStringLiteral("via:v1")), 2);
    // This row was not selected for the last click, so it keeps the connect mode from the step
    // before.
    QCOMPARE(s.dialog->contactModes().value(QStringLiteral("trace:t_in")), 1);
}

// Only rules without an object are removed. The rule for t_far stays because that trace exists,
// however far away it is, and tv stays although its row is locked.
void TestCopperContactsDialog::clearingMissingRules() {
    Board b = board();
    Shown s(b, b.area());
    s.button(QStringLiteral("clearMissingCopperContacts"))->click();
    const QMap<QString, int> modes = s.dialog->contactModes();
    QVERIFY(!modes.contains(QStringLiteral("pad:zzz")));
    QVERIFY(!modes.contains(QStringLiteral("via:gone")));
    QCOMPARE(modes.value(QStringLiteral("trace:t_far")), 1);
    QCOMPARE(modes.value(QStringLiteral("via:tv")), 2);
}

// The search ignores letter case, including Cyrillic, and looks in both label and key. For example
// "trace T_" can only match a label, since keys have a colon after the kind, while "area:" can
// only match a key.
void TestCopperContactsDialog::filterOverLabelAndKey_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("visible");
    QTest::newRow("label, other letter case") << "ТРАССА" << QStringList{"trace:t_in", "trace:t_far"};
    QTest::newRow("label in any case") << "trace T_" << QStringList{"trace:t_in", "trace:t_far"};
    QTest::newRow("part of a key") << "via:g" << QStringList{"via:gone"};
    QTest::newRow("key kind") << "area:" << QStringList{"area:area_2", "area:area_3"};
    QTest::newRow("missing label") << "missing: PAD" << QStringList{"pad:zzz"};
}

// Filtering hides rows rather than removing them, so row numbers stay valid and clearing the text
// brings every row back.
void TestCopperContactsDialog::filterOverLabelAndKey() {
    QFETCH(QString, search);
    QFETCH(QStringList, visible);
    Board b = board();
    Shown s(b, b.area());
    auto *edit = s.dialog->findChild<QLineEdit *>(QStringLiteral("copperContactSearch"));
    edit->setText(search);
    QStringList shown;
    for (int row = 0; row < s.table->rowCount(); ++row)
        if (!s.table->isRowHidden(row))
            shown.append(s.key(row));
    QCOMPARE(shown, visible);
    edit->clear();
    for (int row = 0; row < s.table->rowCount(); ++row)
        QVERIFY(!s.table->isRowHidden(row));
}

void TestCopperContactsDialog::tableAndPreviewSelectTogether() {
    Board b = board();
    Shown s(b, b.area());
    // The four rows cover one case each: a passage, a connect rule, an isolate rule and the
    // automatic mode.
    const int passage = s.rowOf(QStringLiteral("via:tv"));
    const int connected = s.rowOf(QStringLiteral("trace:t_far"));
    const int isolated = s.rowOf(QStringLiteral("area:area_3"));
    const int automatic = s.rowOf(QStringLiteral("trace:t_in"));
    QCOMPARE(s.item(passage)->pen().color(), QColor(QStringLiteral("#d06767")));
    QCOMPARE(s.item(connected)->pen().color(), QColor(QStringLiteral("#74dd8a")));
    // The colour comparison includes alpha. The isolated area is filled at alpha 65, while the
    // automatic trace below is opaque.
    QCOMPARE(s.item(isolated)->brush().color(), QColor(0xff, 0xac, 0x51, 65));
    QCOMPARE(s.item(automatic)->brush().color(), QColor(QStringLiteral("#aeb9c5")));
    QCOMPARE(s.item(automatic)->pen().widthF(), 1.0);

    // First direction: a selection in the table selects the item and gives it a wider, cyan pen.
    s.selectRows({automatic});
    QVERIFY(s.item(automatic)->isSelected());
    QVERIFY(!s.item(passage)->isSelected());
    QCOMPARE(s.item(automatic)->pen().color(), QColor(QStringLiteral("#00eaff")));
    QCOMPARE(s.item(automatic)->pen().widthF(), 2.0);

    // Second direction: items are selected in the scene and the table has to follow. The earlier
    // selection is cleared first, or its row would be counted as a third.
    s.view->scene()->clearSelection();
    s.item(passage)->setSelected(true);
    s.item(isolated)->setSelected(true);
    const QModelIndexList rows = s.table->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), qsizetype(2));
    QVERIFY(s.table->selectionModel()->isRowSelected(passage, QModelIndex()));
    QVERIFY(s.table->selectionModel()->isRowSelected(isolated, QModelIndex()));
    QCOMPARE(s.item(isolated)->pen().color(), QColor(QStringLiteral("#00eaff")));
    // A mode chosen in a row recolours its item.
    s.view->scene()->clearSelection();
    // With nothing selected the pen shows the mode colour. A selected item would show the cyan
    // selection colour instead.
    s.combo(automatic)->setCurrentIndex(2);
    QCOMPARE(s.item(automatic)->pen().color(), QColor(QStringLiteral("#ffac51")));
}

void TestCopperContactsDialog::withoutLayerOnlyMissingRows() {
    Board b = board();
    Shown s(b, b.area(), false);
    QStringList keys;
    for (int row = 0; row < s.table->rowCount(); ++row)
        keys.append(s.key(row));
    // Without a layer no object can be found, so all four rules of area_1 are listed as missing,
    // even those for tv and t_far. The rule of area_3 is gone because that area belongs to the
    // layer.
    QCOMPARE(keys, (QStringList{"pad:zzz", "trace:t_far", "via:gone", "via:tv"}));
    // Missing rows have no geometry, so the edited area's own shape is the only item left.
    QCOMPARE(s.view->scene()->items().size(), qsizetype(1));
}

// The fill error and the fill warnings each get their own label. An error of a known kind gets an
// explanation before the original text and advice after it.
void TestCopperContactsDialog::fillWarnings() {
    Board b = board();
    CopperArea area = b.area();
    area.fill_error = QStringLiteral("Copper clearances erase the area: area_1");
    for (int i = 1; i <= 10; ++i)
        area.fill_warnings.append(QStringLiteral("Missing contact: via:x%1").arg(i));
    Shown s(b, area);
    const QStringList warnings = s.warnings();
    QCOMPARE(warnings.size(), qsizetype(2));
    QCOMPARE(warnings.at(0), QStringLiteral("Зазоры полностью вырезали область. Её медь не показана как готовая "
                                            "заливка.\nCopper clearances erase the area: area_1\nПроверьте размеры "
                                            "области и контакты с пересекающими её объектами. Не отключайте все "
                                            "зазоры; удаляйте область только если она лишняя."));
    const QStringList lines = warnings.at(1).split(QLatin1Char('\n'));
    // Of the ten warnings the first eight are shown, and one line of advice follows, which makes
    // nine lines.
    QCOMPARE(lines.size(), qsizetype(9));
    QCOMPARE(lines.at(7), QStringLiteral("Missing contact: via:x8"));
    QVERIFY(lines.at(8).startsWith(QStringLiteral("В «Контакты и зазоры» уберите")));

    area.fill_error = QStringLiteral("Copper area is split into disconnected islands: area_1");
    area.fill_warnings.clear();
    Shown islands(b, area);
    QVERIFY(
        islands.warnings().value(0).startsWith(QStringLiteral("Заливка разделилась на несвязанные части.\nCopper")));
    // A message without its own explanation comes first as it stands, with only the advice after
    // it.
    area.fill_error = QStringLiteral("Invalid copper clearance.");
    Shown plain(b, area);
    QVERIFY(plain.warnings().value(0).startsWith(QStringLiteral("Invalid copper clearance.\nОткройте объект")));
}

// A VIA on another copper layer without a recipe stops the contact collection: the contacts found before it
// (through VIAs, plain VIAs) are listed, with the reason above them.
void TestCopperContactsDialog::contactErrorKeepsThePartialList() {
    Board b = board();
    // The existing VIAs of this layer are read back and kept, since the through VIA links refer to
    // them. Only the added one has no link or recipe.
    QList<CADVia> vias = b.layers[1].vias();
    vias.append(via(QStringLiteral("stray"), QPointF(10, 10), 4.0));
    b.layers[1].setVias(vias);
    Shown s(b, b.area());
    QCOMPARE(s.warnings(), QStringList{QStringLiteral("VIA on another layer requires a physical layer recipe: stray")});
    QVERIFY(s.rowOf(QStringLiteral("via:v1")) >= 0);
    // Traces are collected after the VIAs, so the failure on the stray VIA stops the collection
    // before it reaches them.
    QCOMPARE(s.rowOf(QStringLiteral("trace:t_in")), -1);
    // The stored rule about the trace is listed as missing until the collection sees the trace again.
    QVERIFY(s.rowOf(QStringLiteral("trace:t_far")) >= 0);
}

void TestCopperContactsDialog::namesArePlainText() {
    Board b = board();
    QList<CADTrace> traces = b.inner().traces();
    // The id holds markup, which would show as a bold x wherever a widget treats the text as HTML.
    traces.first().id = QStringLiteral("<b>x</b>");
    b.inner().setTraces(traces);
    CopperArea area = b.area();
    area.fill_error = QStringLiteral("Missing contact: <b>y</b>");
    Shown s(b, area);
    const int row = s.rowOf(QStringLiteral("trace:<b>x</b>"));
    QVERIFY(row >= 0);
    QCOMPARE(s.cell(row, 0), QStringLiteral("Трасса / Trace <b>x</b>"));
    // A tool tip switches to rich text when its content looks like HTML, so the name has to be
    // escaped there. Turning the tip back into plain text must give the exact name, whereas the
    // table cell holds it unescaped.
    QCOMPARE(QTextDocumentFragment::fromHtml(s.table->item(row, 0)->toolTip()).toPlainText(),
             QStringLiteral("trace:<b>x</b>"));
    QCOMPARE(QTextDocumentFragment::fromHtml(s.item(row)->toolTip()).toPlainText(),
             QStringLiteral("Трасса / Trace <b>x</b>"));
    // A label left on automatic format would render the tags, so any label that carries the name
    // must be fixed to plain text.
    for (const QLabel *label : s.dialog->findChildren<QLabel *>())
        if (label->text().contains(QLatin1String("<b>y</b>")))
            QCOMPARE(label->textFormat(), Qt::PlainText);
}

// One wheel notch scales by 1.2. From 9000 a step in would give 10800 and is refused, while a step
// out gives 7500. From 0.0115 a step out would give about 0.0096 and is refused, while a step in
// gives 0.0138.
void TestCopperContactsDialog::previewZoomLimits() {
    Board b = board();
    Shown s(b, b.area());
    auto wheel = [&](int delta) {
        // An angle delta of 120 is one wheel notch. The event goes to the viewport, which is where
        // a graphics view receives wheel input, and it must be accepted even when the zoom is
        // refused, so that it does not travel on to a parent.
        QWheelEvent event(QPointF(10, 10), s.view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.view->viewport(), &event);
        QVERIFY(event.isAccepted());
    };
    s.view->setTransform(QTransform::fromScale(9000.0, 9000.0));
    wheel(120);
    // A refused step leaves the scale exactly as it was instead of moving it to the limit.
    QCOMPARE(s.view->transform().m11(), 9000.0);
    wheel(-120);
    QCOMPARE(s.view->transform().m11(), 7500.0);
    s.view->setTransform(QTransform::fromScale(0.0115, 0.0115));
    wheel(-120);
    QCOMPARE(s.view->transform().m11(), 0.0115);
    wheel(120);
    QVERIFY(qFuzzyCompare(s.view->transform().m11(), 0.0138));
}

void TestCopperContactsDialog::oneLanguageAtATime_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("english") << kLanguageEnglish;
    QTest::newRow("russian") << kLanguageRussian;
}

void TestCopperContactsDialog::oneLanguageAtATime() {
    QFETCH(int, language);
    // The translator is set up before the dialog is built and, being declared first, is destroyed
    // after it, so it is active for as long as the texts are read.
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(language);
    Board b = board();
    CopperArea area = b.area();
    area.fill_error = QStringLiteral("Copper clearances erase the area: area_1");
    area.fill_warnings = {QStringLiteral("Нет контакта с заливкой / No geometric contact: trace:t_in")};
    Shown s(b, area);
    s.dialog->show();
    // Ids, keys and net names are the same in both languages, so they are gathered here and passed
    // to the check as text that is not to be judged.
    QStringList names;
    for (int row = 0; row < s.table->rowCount(); ++row)
        names.append(s.key(row));
    names << "t_in"
          << "t_far"
          << "area_1"
          << "area_2"
          << "area_3"
          << "tv2"
          << "tv"
          << "v1"
          << "p1"
          << "N1";
    // Longer names go first, so that tv2 is handled before tv, which is a part of it.
    std::sort(names.begin(), names.end(), [](const QString &x, const QString &y) { return x.size() > y.size(); });
    const QStringList foreign =
        InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(s.dialog.get()), language, names);
    // The offending texts are printed before the check, because a failed QVERIFY reports only the
    // condition.
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QVERIFY(foreign.isEmpty());
    if (language == kLanguageEnglish) {
        // The Russian interface text holds both languages around a slash. In English only the
        // second half remains, with the object's id kept.
        QCOMPARE(s.dialog->windowTitle(), QStringLiteral("Copper contacts"));
        QCOMPARE(s.cell(s.rowOf(QStringLiteral("trace:t_in")), 0), QStringLiteral("Trace t_in"));
        QCOMPARE(s.cell(s.rowOf(QStringLiteral("pad:p1")), 0), QStringLiteral("Pad 1 p1"));
    }
}

// Each row gives a message, whether the settings were applied and whether a callback exists,
// followed by the title, text and button the box should have.
void TestCopperContactsDialog::applyWarnings_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("showButton");
    // A message with this phrase followed by a VIA id gets its own explanation, which names the
    // VIA and its layer.
    const QString marker = QStringLiteral("VIA on another layer requires a physical layer recipe: ");
    const QString viaText =
        QStringLiteral("VIA %1 на слое %2 не имеет подтверждённой настройки перехода через "
                       "внутренние слои.\nПроверьте конструкцию платы: на каждом INNER нужен контакт "
                       "или проход без контакта. Автоматически это не определяется.");
    const QString saved = QStringLiteral("Настройки сохранены, но проверка заливки выявила проблемы.\n");
    const QString check = QStringLiteral("Медная область — проверка");
    const QString area = QStringLiteral("Медная область");
    QTest::newRow("applied with problems")
        << "Missing contact: via:x" << true << true << check << saved + "Missing contact: via:x" << false;
    // The message is 1790 + 16 = 1806 characters long. A cut at 1800 keeps the digits and drops
    // the six letters, so an error of one character would show.
    const QString longMessage = QString(1790, QLatin1Char('a')) + QStringLiteral("0123456789ABCDEF");
    QTest::newRow("applied, cut at 1800")
        << longMessage << true << true << check << saved + longMessage.left(1800) << false;
    // When the change is refused the same long message is shown in full, without the introduction.
    QTest::newRow("refused") << longMessage << false << true << area << longMessage << false;
    // The phrase may stand in the middle of a longer message. The id is taken up to the end of its
    // line and without the spaces around it.
    QTest::newRow("VIA found, applied") << "Refill:\n" + marker + " v9 \nmore" << true << true << check
                                        << "Настройки сохранены, но заливка не рассчитана.\n" + viaText.arg("v9", "L2")
                                        << true;
    QTest::newRow("VIA found, refused") << marker + "v9" << false << true << area << viaText.arg("v9", "L2") << true;
    // Without a callback there is nothing for the button to call, so it is left out although the
    // VIA was found.
    QTest::newRow("VIA found, no callback")
        << marker + "v9" << false << false << area << viaText.arg("v9", "L2") << false;
    // When no layer holds the VIA, the layer name in the text is empty and there is no button.
    QTest::newRow("VIA nowhere") << marker + "v404" << false << true << area << viaText.arg("v404", "") << false;
    QTest::newRow("names as they are") << marker + "<b>v</b>" << false << true << area << viaText.arg("<b>v</b>", "L2")
                                       << true;
}

void TestCopperContactsDialog::applyWarnings() {
    QFETCH(QString, message);
    QFETCH(bool, applied);
    QFETCH(bool, withCallback);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, showButton);
    // L1 and L2 both get the VIAs and L3 gets none. The expected L2 therefore rules out both the
    // first match and simply the last layer.
    QList<ProjectImage> layers{copperLayer(QStringLiteral("L1")), copperLayer(QStringLiteral("L2")),
                               copperLayer(QStringLiteral("L3"))};
    // The last layer holding the VIA counts.
    for (int i : {0, 1}) {
        layers[i].setVias(
            {via(QStringLiteral("v9"), QPointF(5, 5), 3.0), via(QStringLiteral("<b>v</b>"), QPointF(9, 9), 3.0)});
    }
    QStringList focused;
    GroundPlane::FocusObjectCallback callback;
    // Left empty when the row asks for no callback. Returning true reports that the VIA was
    // opened, so no second box follows.
    if (withCallback)
        callback = [&](const QString &layer, const QString &viaId) {
            focused << layer + QLatin1Char('/') + viaId;
            return true;
        };
    // Read what the box shows and close it; the checks follow once it is closed.
    QString shownTitle, shownText, details, name;
    // The values are copied out because the box is closed before they are compared. A failed
    // QCOMPARE inside the lambda would only leave the lambda, and the box would stay open.
    Qt::TextFormat format = Qt::AutoText;
    bool closeButton = false, showVia = false, inspected = false;
    // The watcher has to be armed before showApplyWarnings, which does not return until its box is
    // closed.
    whenModal(isWarning, [&](QMessageBox *box) {
        inspected = true;
        name = box->objectName();
        shownTitle = box->windowTitle();
        shownText = box->text();
        format = box->textFormat();
        details = box->detailedText();
        closeButton = box->button(QMessageBox::Close) != nullptr;
        // The show button is used when present and Close otherwise. Either click ends the modal
        // call.
        QAbstractButton *show = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Показать VIA"))
                show = button;
        showVia = show != nullptr;
        (show ? show : box->button(QMessageBox::Close))->click();
    });
    GroundPlane::showApplyWarnings(nullptr, &layers, callback, message, applied);
    QVERIFY(inspected);
    QCOMPARE(name, QStringLiteral("groundPlaneWarning"));
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownText, text);
    QCOMPARE(format, Qt::PlainText);
    // The details keep the whole message, even where the visible text was cut or replaced by the
    // VIA explanation.
    QCOMPARE(details, message);
    QVERIFY(closeButton);
    QCOMPARE(showVia, showButton);
    // The callback must have run once when the button exists and not at all otherwise.
    QCOMPARE(focused.size(), qsizetype(showButton ? 1 : 0));
    if (showButton)
        QVERIFY(focused.first().startsWith(QStringLiteral("L2/")));
}

// A callback that returns false makes a second box appear, saying that the VIA could not be
// opened. Two watchers are needed, one for each box.
void TestCopperContactsDialog::showViaFailure() {
    QList<ProjectImage> layers{copperLayer(QStringLiteral("L7"))};
    layers[0].setVias({via(QStringLiteral("v9"), QPointF(5, 5), 3.0)});
    QString failure;
    // This watcher is armed first and waits for the title VIA. It ignores the warning box and acts
    // only after the click on that box has brought up the second one.
    whenModal([](const QMessageBox *box) { return box->windowTitle() == QLatin1String("VIA"); },
              [&](QMessageBox *second) {
                  failure = second->windowTitle() + QLatin1Char('|') + second->text();
                  second->button(QMessageBox::Ok)->click();
              });
    whenModal(isWarning, [&](QMessageBox *box) {
        // Close is the fallback, so the warning box goes away even without a show button, and the
        // test then fails on the empty failure text.
        QAbstractButton *show = box->button(QMessageBox::Close);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Показать VIA"))
                show = button;
        show->click();
    });
    GroundPlane::showApplyWarnings(
        nullptr, &layers, [](const QString &, const QString &) { return false; },
        QStringLiteral("VIA on another layer requires a physical layer recipe: v9"), false);
    // Title and text are joined with a bar, so one comparison checks both. The text must name the
    // VIA and the layer that holds it.
    QCOMPARE(failure, QStringLiteral("VIA|Не удалось открыть VIA v9 на слое L7."));
}

// Creates a QApplication first, which the widgets, the modal boxes and qApp in these tests need.
QTEST_MAIN(TestCopperContactsDialog)
#include "test_copper_contactsdialog.moc"
