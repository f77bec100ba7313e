/*
 * Edits how one copper area meets its surroundings: a table gives each contact a mode (automatic,
 * connect or isolate) and a scene draws the same contacts. The constructor draws the area,
 * collects rows with nearbyRows, adds rows for overrides whose object was not found, and hands
 * them all to addContactRows. A table row, its entry in m_rowItems and data(0) of its scene item
 * share one index, which lets either selection be copied to the other. The combo boxes hold the
 * chosen modes; the area passed in is not changed, and the choices are read back through the
 * getters.
 */
#include "groundplanedialog.h"

#include "coppercontacts.h"
#include "fillissuehint.h"
#include "phrasepairs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "applicationmenutranslator.h"

#include <algorithm>

namespace GroundPlane {

namespace {

constexpr int kMaximumListedIssues = 8;
// Name of the dynamic property that carries a row's lock on its combo box; addContactRows sets it
// and rowLocked reads it.
constexpr char kLockedProperty[] = "locked";

// Once an indicator is styled, Qt stops drawing the native tick, so the checked state has to name
// its own image.
const char kCheckBoxStyle[] =
    "QCheckBox { spacing: 7px; }"
    "QCheckBox::indicator, QTableView::indicator { width: 17px; height: 17px; background: #ffffff;"
    " border: 1px solid #61737c; border-radius: 2px; }"
    "QCheckBox::indicator:checked, QTableView::indicator:checked { border: 1px solid #25b6d0;"
    " image: url(:/resources/checkbox_check.xpm); }"
    "QCheckBox::indicator:hover, QTableView::indicator:hover { border: 1px solid #25b6d0; }"
    "QCheckBox::indicator:disabled, QTableView::indicator:disabled { background: #c6cdcf;"
    " border: 1px solid #768187; }";

const char kTableStyle[] =
    "QTableWidget { background: #101820; color: #e8f3f5; gridline-color: #34464f;"
    " selection-background-color: #28566b; selection-color: #ffffff; }"
    "QTableWidget::item:hover { background: #204454; }"
    "QTableWidget::item:selected { background: #28566b; color: #ffffff; }"
    "QTableWidget QComboBox { background: #182a33; color: #f2fbfd; border: 1px solid #5b7b88; padding: 2px 5px; }"
    "QTableWidget QComboBox QAbstractItemView { background: #182a33; color: #f2fbfd;"
    " selection-background-color: #28566b; selection-color: #ffffff; }";

// A text of this dialog in the interface language (the dialog's texts are written in Russian).
QString shown(const char *text) {
    // The literals hold Cyrillic letters, so they have to be read as UTF-8.
    return Localization::interfaceText(QString::fromUtf8(text));
}

// A tool tip that shows exactly its characters: Qt would read a text that looks like markup as rich text.
QString plainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping turns a tag into visible characters, and white-space:pre keeps the spaces and line
    // breaks that rich text would fold.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The fill names traces and pads in both languages at once ("Трасса / Trace t1"); the table shows the name
// part of the interface language and the object's own part (id, pin, reference) as it is.
QString contactLabel(const QString &label) {
    for (const char *prefix : {"Трасса / Trace ", "Площадка / Pad "}) {
        // For "Трасса / Trace t1" the prefix is swapped for its shown form and "t1" is appended
        // untouched.
        const QString text = QString::fromUtf8(prefix);
        if (label.startsWith(text))
            return shown(prefix) + label.mid(text.size());
    }
    const QString padOf = QString::fromUtf8(" — площадка / pad ");
    // The last occurrence is the split point, so the same words inside the part before it stay as
    // they are.
    const qsizetype at = label.lastIndexOf(padOf);
    if (at >= 0)
        return label.left(at) + shown(" — площадка / pad ") + label.mid(at + padOf.size());
    return label;
}

// addPolygon leaves the outline open; closeSubpath adds the edge back to the first point. An empty
// polygon gives an empty path, for which addContactRows makes no scene item.
QPainterPath closedPolygonPath(const QPolygonF &polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

QString millimeters(double value) {
    // QString::number ignores the locale, so 12.5 is "12.500" with a point in either language.
    return QString::number(value, 'f', 3);
}

} // namespace

ContactView::ContactView(QWidget *parent) : QGraphicsView(parent) {}

void ContactView::wheelEvent(QWheelEvent *event) {
    const double factor = event->angleDelta().y() > 0 ? 1.2 : 1.0 / 1.2;
    const double scale = transform().m11() * factor;
    // The resulting scale is tested, not the current one: at 9000 a step in would give 10800 and
    // is left out, while a step out still works.
    if (scale > 0.01 && scale < 10000.0)
        this->scale(factor, factor);
    event->accept();
}

// The pointers may be null. Without a layer no contacts are collected and the table lists just the
// area's own overrides, as missing; without layers the layer stands alone, and without viaLinks
// there are no links.
Dialog::Dialog(const CopperArea &area, QWidget *parent, const ProjectImage *layer, const QList<ProjectImage> *layers,
               const QList<ViaLinking::Link> *viaLinks,
               const QList<ComponentLibrary::ComponentInstance> *componentInstances)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Медная область — контакты и зазоры / Copper contacts"));
    setObjectName(QStringLiteral("groundPlaneDialog"));
    setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(
        QStringLiteral("Выберите трассу, площадку или другую медную область, затем «Соединить». GND назначать не "
                       "требуется.\nАвто — по подтверждённой цепи; неизвестная цепь сохраняет зазор. Режим прохода и "
                       "принудительная изоляция VIA имеют приоритет."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_autoRefill = new QCheckBox(QStringLiteral("Автоматически пересчитывать заливку / Auto refill"), this);
    m_autoRefill->setObjectName(QStringLiteral("groundPlaneEnabled"));
    m_autoRefill->setChecked(area.auto_refill);
    layout->addWidget(m_autoRefill);

    auto *form = new QFormLayout;
    m_net = new QLineEdit(this);
    m_net->setObjectName(QStringLiteral("copperPlaneNet"));
    m_net->setMaxLength(80);
    m_net->setPlaceholderText(QStringLiteral("Необязательно / Optional"));
    // A ground plane without explicit rules shows GND here whatever its copper_net holds.
    m_net->setText(area.ground_plane && !area.explicit_copper_rules ? QStringLiteral("GND") : area.copper_net);
    form->addRow(QStringLiteral("Цепь для режима Авто / Auto net:"), m_net);
    m_clearance = new QDoubleSpinBox(this);
    m_clearance->setObjectName(QStringLiteral("groundPlaneClearance"));
    // Decimals and range come before the value because setValue rounds and clamps: with the
    // default two decimals 0.125 would lose its last digit, and a stored 0.02 appears as 0.05.
    m_clearance->setDecimals(3);
    m_clearance->setRange(0.05, 10.0);
    m_clearance->setSingleStep(0.05);
    m_clearance->setSuffix(QStringLiteral(" mm"));
    m_clearance->setValue(area.ground_clearance_mm);
    form->addRow(QStringLiteral("Зазор / Clearance:"), m_clearance);
    layout->addLayout(form);

    auto *search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("copperContactSearch"));
    search->setPlaceholderText(QStringLiteral("Поиск: обозначение, номер площадки или ID / Search"));
    layout->addWidget(search);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_table = new QTableWidget(0, 4, splitter);
    m_table->setObjectName(QStringLiteral("copperContacts"));
    // Labels and keys are names; the fixed texts of the table are put into the interface language here.
    Localization::keepUserTexts(m_table);
    m_table->setHorizontalHeaderLabels({shown("Объект"), shown("X; Y, мм"), shown("Контакт"), shown("Ограничение")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cell texts are read-only; the mode is changed through the combo box in the third column.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setColumnWidth(1, 115);
    m_table->setColumnWidth(2, 120);
    m_table->setColumnWidth(3, 150);
    m_table->setStyleSheet(QString::fromLatin1(kTableStyle));
    m_scene = new QGraphicsScene(this);
    m_view = new ContactView(splitter);
    m_view->setObjectName(QStringLiteral("copperContactPreview"));
    m_view->setScene(m_scene);
    m_view->setBackgroundBrush(QColor(QStringLiteral("#101820")));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    // Keeps the point under the mouse in place while ContactView::wheelEvent scales.
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    splitter->setSizes({680, 380});
    layout->addWidget(splitter, 1);

    const QPolygonF outline = CopperArea::outlinePolygon(area);
    QPen outlinePen(QColor(QStringLiteral("#8da0aa")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in screen pixels at every zoom.
    outlinePen.setCosmetic(true);
    QGraphicsPathItem *areaItem = m_scene->addPath(closedPolygonPath(outline), outlinePen, QColor(45, 65, 75, 110));
    areaItem->setZValue(0.0);
    // Kept for the Fit button, for showEvent, and as what focusSelectedContacts falls back to.
    m_areaRect = closedPolygonPath(outline).boundingRect();

    QList<ContactRow> rows;
    if (layer) {
        // nearbyRows takes references, so these locals stand in for null arguments and have to
        // live until it returns.
        const QList<ProjectImage> layerAlone{*layer};
        const QList<ViaLinking::Link> noLinks;
        QString error;
        rows = nearbyRows(area, *layer, layers ? *layers : layerAlone, viaLinks ? *viaLinks : noLinks,
                          componentInstances, &error);
        // An error adds a warning but does not empty the table: the rows that were returned are
        // still listed.
        if (!error.isEmpty())
            layout->addWidget(makeWarningLabel(Localization::interfaceText(error), this));
    }
    QSet<QString> usedKeys;
    for (const ContactRow &row : std::as_const(rows))
        usedKeys.insert(row.key);
    QStringList missing;
    // An override whose key matches no row gets a row of its own. contactModes reads nothing but
    // the table, so without that row the override would silently drop out of the result.
    for (auto it = area.overrides.cbegin(); it != area.overrides.cend(); ++it) {
        if (usedKeys.contains(it.key()))
            continue;
        missing.append(it.key());
        ContactRow row;
        row.key = it.key();
        row.label = shown("Отсутствует / Missing: ") + it.key();
        row.restriction = shown("Нет объекта");
        // Locked, so Connect cannot be newly chosen for an object that is not there; a stored
        // Connect is still displayed.
        row.locked = true;
        row.mode = int(it.value());
        rows.append(row);
    }
    addContactRows(rows);
    if (!missing.isEmpty()) {
        auto *clear = new QPushButton(
            QStringLiteral("Убрать отсутствующие связи (") + QString::number(missing.size()) + QLatin1Char(')'), this);
        clear->setObjectName(QStringLiteral("clearMissingCopperContacts"));
        clear->setToolTip(QStringLiteral("Только убирает устаревшие правила. Медь и существующие объекты не "
                                         "удаляются. Изменения сохраняются после «Применить»."));
        // The lambda runs long after the constructor has ended, so it captures its own copy of the
        // keys.
        const QSet<QString> missingKeys(missing.cbegin(), missing.cend());
        connect(clear, &QPushButton::clicked, this, [this, missingKeys] {
            for (int row = 0; row < m_table->rowCount(); ++row) {
                // The rows stay in the table and go to Auto, which contactModes leaves out; that
                // is what removes the override.
                if (missingKeys.contains(rowKey(row)))
                    static_cast<QComboBox *>(m_table->cellWidget(row, 2))->setCurrentIndex(int(ContactMode::Auto));
            }
        });
        layout->addWidget(clear);
    }

    auto *modes = new QHBoxLayout;
    // The order must match ContactMode and the combo box entries, because the loop index is passed
    // on as the mode.
    const char *modeTexts[] = {"Авто", "Соединить", "Изолировать"};
    for (int mode = 0; mode < 3; ++mode) {
        auto *button = new QPushButton(QString::fromUtf8(modeTexts[mode]), this);
        button->setObjectName(QStringLiteral("copperContactsMode%1").arg(mode));
        // Keeps the button from becoming the dialog's default, which Enter in a text field would
        // click.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, mode] { applyModeToSelectedRows(mode); });
        modes->addWidget(button);
    }
    auto *focus = new QPushButton(QStringLiteral("Показать выбранное / Focus"), this);
    focus->setAutoDefault(false);
    connect(focus, &QPushButton::clicked, this, [this] { focusSelectedContacts(); });
    modes->addWidget(focus);
    auto *fit = new QPushButton(QStringLiteral("Вся область / Fit"), this);
    fit->setAutoDefault(false);
    connect(fit, &QPushButton::clicked, this,
            [this] { m_view->fitInView(m_areaRect.adjusted(-5.0, -5.0, 5.0, 5.0), Qt::KeepAspectRatio); });
    modes->addWidget(fit);
    layout->addLayout(modes);

    auto *help = new QLabel(
        QStringLiteral("Ctrl — выбрать несколько объектов. Клик на геометрии выбирает строку; колесо — масштаб.\n"
                       "«Применить» пересчитывает область сейчас. Выключенный автопересчёт не убирает защиту VIA; "
                       "после изменений заливка будет помечена устаревшей. Перед Gerber она пересчитывается."),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);

    if (!area.fill_error.isEmpty()) {
        const QString prefix = PcbBoardView::fillIssueReasonPrefix(area.fill_error);
        layout->addWidget(makeWarningLabel(
            Localization::interfaceText(prefix) + Localization::interfaceText(area.fill_error) + QLatin1Char('\n') +
                Localization::interfaceText(PcbBoardView::fillIssueHint(area.fill_error)),
            this));
    }
    if (!area.fill_warnings.isEmpty()) {
        QStringList issues;
        // Of eleven warnings the first eight are listed and the rest are left out. The hint below
        // follows the first warning alone.
        for (const QString &issue : area.fill_warnings.mid(0, kMaximumListedIssues))
            issues.append(Localization::interfaceText(issue));
        layout->addWidget(
            makeWarningLabel(issues.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                 Localization::interfaceText(PcbBoardView::fillIssueHint(area.fill_warnings.first())),
                             this));
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Применить и пересчитать / Apply"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::pick("Cancel", "Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) { filterContactRows(text); });
    // The selection handlers are connected after the rows exist, so filling the table and the
    // scene does not run them.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { copyTableSelectionToScene(); });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] { copySceneSelectionToTable(); });

    resize(1120, 740);
    // Gives the contacts their first colours: each combo box was connected only after its mode had
    // been set, so no signal has done it yet.
    updateContactColours();
}

// The scene and the table are child objects, deleted by the base class destructors when this
// class's own members, m_rowItems among them, are already gone.
Dialog::~Dialog() {
    // Selection signals sent while the children are torn down must reach nothing.
    m_scene->disconnect(this);
    m_table->disconnect(this);
    m_rowItems.clear();
}

// Returns the collected contacts near the area or named in its overrides, followed by the layer's
// other copper areas. The text in error comes from collecting the contacts; the areas are added
// regardless.
QList<Dialog::ContactRow> Dialog::nearbyRows(const CopperArea &area, const ProjectImage &layer,
                                             const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                             const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                             QString *error) {
    QList<CopperContact> contacts;
    *error = collectCopperContacts(layer, layers, viaLinks, componentInstances, contacts);
    const QTransform pixelToMm = layer.pixelToMillimeterTransform();
    // Contact bounds and copper paths are in millimetres and the scene is in layer pixels, so the
    // limits are compared in one unit and the paths are mapped back for drawing.
    const QTransform mmToPixel = pixelToMm.inverted();
    const double clearance = area.ground_clearance_mm;
    // The bounding box of the outline grown by the clearance: an area from 10 to 30 mm with 0.3 mm
    // clearance reaches from 9.7 to 30.3. Being a box, it can take in contacts that the outline
    // itself does not come near.
    const QRectF reach = pixelToMm.map(CopperArea::outlinePolygon(area))
                             .boundingRect()
                             .adjusted(-clearance, -clearance, clearance, clearance);
    QList<ContactRow> rows;
    for (const CopperContact &contact : std::as_const(contacts)) {
        // A contact with an override is kept however far away it is; otherwise the constructor
        // would list it as missing although it exists.
        if (!contact.bounds.intersects(reach) && !area.overrides.contains(contact.key))
            continue;
        ContactRow row;
        row.key = contact.key;
        row.label = contactLabel(contact.label);
        row.centerMillimeters = contact.bounds.center();
        // A contact that is both a passage and isolated shows the passage text; either one locks
        // the row.
        row.restriction = contact.passage              ? shown("Проход / Passage")
                          : contact.isolatedFromPlanes ? shown("Изоляция VIA")
                                                       : QString();
        row.locked = contact.passage || contact.isolatedFromPlanes;
        row.mode = int(area.overrides.value(contact.key, ContactMode::Auto));
        row.path = mmToPixel.map(contact.copperPath);
        rows.append(row);
    }
    // The key under which another area would store its rule about this one.
    const QString areaKey = makeContactOverrideKey(QStringLiteral("area"), area.id);
    for (const CopperArea &other : layer.copperAreas()) {
        // Voids carry no copper to connect, and the area is no contact of itself. The remaining
        // areas are listed without a distance test.
        if (other.copper_void || other.id == area.id)
            continue;
        ContactRow row;
        row.key = makeContactOverrideKey(QStringLiteral("area"), other.id);
        row.label = shown("Медная область / Area ") + other.id;
        const QPolygonF polygon = CopperArea::outlinePolygon(other);
        row.centerMillimeters = pixelToMm.map(polygon).boundingRect().center();
        // Nets differ only when both are named: "GND" against an empty name does not count. The
        // outcome changes the restriction text and does not lock the row.
        const bool differentNets =
            !area.copper_net.isEmpty() && !other.copper_net.isEmpty() && area.copper_net != other.copper_net;
        row.restriction = differentNets ? shown("Разные цепи") : shown("Нужно касание меди");
        // The area's own override wins. Failing that, the other area's rule about this one is
        // shown: if B stores Isolate for A and A has nothing for B, the dialog of A starts with
        // Isolate.
        if (area.overrides.contains(row.key))
            row.mode = int(area.overrides.value(row.key));
        else if (other.has_copper_contact_rules)
            row.mode = int(other.overrides.value(areaKey, ContactMode::Auto));
        // The outline is already in layer pixels, so unlike the contact paths it needs no mapping.
        row.path = closedPolygonPath(polygon);
        rows.append(row);
    }
    return rows;
}

// Builds the table row, combo box and scene item of each entry under the same index. It sets the
// row count outright and numbers from zero, so it is meant to run once, with the full list.
void Dialog::addContactRows(const QList<ContactRow> &rows) {
    // The rows are made in one go: inserting them one by one costs the header a pass over all rows each time.
    m_table->setRowCount(int(rows.size()));
    const QStringList modes{shown("Авто"), shown("Соединить"), shown("Изолировать")};
    for (int index = 0; index < rows.size(); ++index) {
        const ContactRow &row = rows.at(index);
        auto *object = new QTableWidgetItem(row.label);
        // The key travels with the first cell; rowKey reads it there, since the label depends on
        // the interface language.
        object->setData(Qt::UserRole, row.key);
        object->setToolTip(plainToolTip(row.key));
        m_table->setItem(index, 0, object);
        m_table->setItem(index, 1,
                         new QTableWidgetItem(QStringLiteral("%1; %2").arg(millimeters(row.centerMillimeters.x()),
                                                                           millimeters(row.centerMillimeters.y()))));
        // Made inside the viewport it ends up in: moved there later, each box would build its popup again for the
        // table's style (a second for two thousand rows).
        auto *combo = new QComboBox(m_table->viewport());
        combo->addItems(modes);
        combo->setProperty(kLockedProperty, row.locked);
        if (row.locked) {
            // Disables just the entry in the popup. setCurrentIndex can still select it, so a
            // stored Connect stays visible, and applyModeToSelectedRows has to check the lock
            // itself.
            if (auto *model = qobject_cast<QStandardItemModel *>(combo->model()))
                model->item(int(ContactMode::Connect))->setEnabled(false);
        }
        // A stored number outside the three modes is pulled to the nearest one: 7 becomes 2.
        combo->setCurrentIndex(std::clamp(row.mode, 0, 2));
        m_table->setCellWidget(index, 2, combo);
        m_table->setItem(index, 3, new QTableWidgetItem(row.restriction));

        // Rows without a shape, such as missing objects, still append a null, or later entries of
        // m_rowItems would no longer match their rows.
        QGraphicsPathItem *item = nullptr;
        if (!row.path.isEmpty()) {
            item = m_scene->addPath(row.path);
            item->setFlag(QGraphicsItem::ItemIsSelectable);
            item->setData(0, index);
            item->setToolTip(plainToolTip(row.label));
            // Other areas lie below the traces and pads, so a click on a pad inside an area picks
            // the pad.
            item->setZValue(row.key.startsWith(QLatin1String("area:")) ? 0.5 : 1.0);
        }
        m_rowItems.append(item);
        // Connected after setCurrentIndex, so filling the table does not recolour everything once
        // per row.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { updateContactColours(); });
    }
}

QLabel *Dialog::makeWarningLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Warnings can quote names, and plain text keeps markup characters in them from being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#dc9c45"));
    return label;
}

QString Dialog::rowKey(int row) const {
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

int Dialog::rowMode(int row) const {
    // The cast relies on addContactRows putting nothing but combo boxes into this column; a row
    // without one counts as Auto.
    const auto *combo = static_cast<const QComboBox *>(m_table->cellWidget(row, 2));
    return combo ? combo->currentIndex() : int(ContactMode::Auto);
}

bool Dialog::rowLocked(int row) const {
    const QWidget *combo = m_table->cellWidget(row, 2);
    return combo && combo->property(kLockedProperty).toBool();
}

// Recolours every drawn contact from its selection, lock and mode, in that order of precedence. A
// locked row set to Isolate is therefore red, not orange, and turns cyan while selected.
void Dialog::updateContactColours() {
    for (qsizetype row = 0; row < m_rowItems.size(); ++row) {
        auto *item = static_cast<QGraphicsPathItem *>(m_rowItems.at(row));
        if (!item)
            continue;
        const int mode = rowMode(int(row));
        QColor colour(QStringLiteral("#aeb9c5"));
        if (item->isSelected())
            colour = QColor(QStringLiteral("#00eaff"));
        else if (rowLocked(int(row)))
            colour = QColor(QStringLiteral("#d06767"));
        else if (mode == int(ContactMode::Connect))
            colour = QColor(QStringLiteral("#74dd8a"));
        else if (mode == int(ContactMode::Isolate))
            colour = QColor(QStringLiteral("#ffac51"));
        QPen pen(colour, item->isSelected() ? 2 : 1);
        pen.setCosmetic(true);
        item->setPen(pen);
        QColor fill = colour;
        // Other areas are filled translucently so that what lies beneath them remains visible.
        if (rowKey(int(row)).startsWith(QLatin1String("area:")))
            fill.setAlpha(65);
        item->setBrush(fill);
    }
}

// Each setSelected can make the scene signal a change. Without m_syncing,
// copySceneSelectionToTable would answer the first one by clearing the table selection still being
// copied.
void Dialog::copyTableSelectionToScene() {
    if (m_syncing)
        return;
    m_syncing = true;
    const QItemSelectionModel *selection = m_table->selectionModel();
    for (qsizetype row = 0; row < m_rowItems.size(); ++row) {
        if (QGraphicsItem *item = m_rowItems.at(row))
            item->setSelected(selection->isRowSelected(int(row), QModelIndex()));
    }
    m_syncing = false;
    updateContactColours();
}

void Dialog::copySceneSelectionToTable() {
    if (m_syncing)
        return;
    m_syncing = true;
    // The table's own signal from this call is ignored through m_syncing, so the scene keeps the
    // selection that is about to be read.
    m_table->clearSelection();
    QItemSelectionModel *selection = m_table->selectionModel();
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    for (const QGraphicsItem *item : selected) {
        const int row = item->data(0).toInt();
        if (row < 0 || row >= m_table->rowCount())
            continue;
        const QModelIndex index = m_table->model()->index(row, 0);
        // Select together with Rows adds whole rows to the selection, so several picked contacts
        // can accumulate.
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_table->scrollTo(index);
    }
    m_syncing = false;
    updateContactColours();
}

void Dialog::applyModeToSelectedRows(int mode) {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        // Only Connect is withheld from locked rows; Auto and Isolate apply to them as well.
        if (mode == int(ContactMode::Connect) && rowLocked(index.row()))
            continue;
        if (auto *combo = static_cast<QComboBox *>(m_table->cellWidget(index.row(), 2)))
            combo->setCurrentIndex(mode);
    }
}

void Dialog::focusSelectedContacts() {
    QRectF rect;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        // value() gives null for an index outside the list, and rows without a shape hold null
        // too; both add nothing to the rectangle.
        if (const auto *item = static_cast<const QGraphicsPathItem *>(m_rowItems.value(index.row())))
            rect |= item->path().boundingRect();
    }
    // Nothing selected, or nothing with an extent, shows the whole area instead.
    if (rect.isEmpty())
        rect = m_areaRect;
    // A margin of 12 percent of the longer side plus one unit: a 100 by 40 selection grows by 13
    // on each side. The added unit still leaves some room around a tiny contact.
    const double grow = 0.12 * std::max(rect.width(), rect.height()) + 1.0;
    m_view->fitInView(rect.adjusted(-grow, -grow, grow, grow), Qt::KeepAspectRatio);
}

// Matches the label or the key, ignoring case; an empty search matches every row. Rows are hidden,
// not removed, so indices stay valid and contactModes still reads the hidden ones.
void Dialog::filterContactRows(const QString &search) {
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *object = m_table->item(row, 0);
        const QString haystack = object->text() + QLatin1Char(' ') + rowKey(row);
        m_table->setRowHidden(row, !haystack.contains(search, Qt::CaseInsensitive));
    }
}

bool Dialog::autoRefill() const {
    return m_autoRefill->isChecked();
}

QString Dialog::netName() const {
    return m_net->text();
}

double Dialog::clearanceMillimeters() const {
    return m_clearance->value();
}

// Auto is expressed by absence: a row set back to Auto has no entry, so the caller must treat a
// key that is not in the map as automatic.
QMap<QString, int> Dialog::contactModes() const {
    QMap<QString, int> modes;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const int mode = rowMode(row);
        if (mode != int(ContactMode::Auto))
            modes.insert(rowKey(row), mode);
    }
    return modes;
}

void Dialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The view gets its laid-out size only when the dialog is shown, so fitting in the constructor
    // would use the wrong size. Showing the dialog again resets the zoom.
    m_view->fitInView(m_areaRect.adjusted(-5.0, -5.0, 5.0, 5.0), Qt::KeepAspectRatio);
}

} // namespace GroundPlane
