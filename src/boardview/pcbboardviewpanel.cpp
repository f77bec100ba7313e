/*
 * Builds the board page and carries data between the snapshot job, the canvas and the labels
 * around it. A refresh hands the project to the job, and the result comes back through
 * applySnapshot, which fills the layer boxes, then the issue rows, then the canvas. A pick on the
 * canvas returns through a callback and becomes a net label and a highlight. Status, issues and
 * layer labels are kept in their source form, so a language switch can write them again without a
 * new build. A refresh builds nothing until setProject has supplied both a project and a job.
 */
#include "pcbboardviewpanel.h"

#include "applicationmenutranslator.h"
#include "boardcanvas.h"
#include "boardlayerstyle.h"
#include "cadproject.h"
#include "netnames.h"
#include "networks.h"
#include "phrasepairs.h"
#include "resistorpassthrough.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace PcbBoardView {

namespace {

// Boxes are matched to layers by this id, because the caption changes with the language.
const char *const kLayerIdProperty = "layerId";
// The layer's label in English, shown again in the interface language when that changes.
const char *const kLayerLabelProperty = "layerLabel";
// Qt::UserRole itself holds the layer id in the combo box, so the untranslated label takes the
// next role.
constexpr int kLabelRole = Qt::UserRole + 1;

// A role of the layer stack in the interface language; a side or a layer id as written.
QString shownLabel(const QString &label) {
    return Localization::interfaceText(label);
}

void showLayerLabel(QCheckBox *box) {
    // An ampersand in a layer label is shown, not taken for a shortcut.
    box->setText(
        shownLabel(box->property(kLayerLabelProperty).toString()).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// Translates at the moment of the call, so a kept result goes stale after a language switch;
// applyLanguage asks for such texts again.
QString text(const char *russian) {
    return Localization::interfaceText(QString::fromUtf8(russian));
}

// Project texts in a tool tip are shown as written, never as markup.
QString plainToolTip(const QString &value) {
    // A '<' in a name is escaped and stays visible, and the rich text that results lets a long tip
    // wrap.
    return Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal);
}

// Merges kind by kind into the first argument, which lets showSelectionDetails collect several
// nets of one layer into a single highlight.
void unite(Electrical::NetworkObjects &into, const Electrical::NetworkObjects &objects) {
    into.traces.unite(objects.traces);
    into.pads.unite(objects.pads);
    into.vias.unite(objects.vias);
    into.componentPads.unite(objects.componentPads);
    into.copperAreas.unite(objects.copperAreas);
}

QPushButton *button(const char *russian, const QString &objectName, QWidget *parent) {
    auto *result = new QPushButton(QString::fromUtf8(russian), parent);
    result->setObjectName(objectName);
    return result;
}

} // namespace

// Lays the page out from top to bottom and makes the connections last, when the widgets their
// slots use exist.
Panel::Panel(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    m_layerCombo = new QComboBox(this);
    m_layerCombo->setObjectName(QStringLiteral("cleanPcbLayerCombo"));
    m_layerCombo->setMinimumWidth(150);
    // Layer labels are the project's own; only the first entry is the program's.
    Localization::keepUserTexts(m_layerCombo);
    auto *allLayers = button("Все слои", QStringLiteral("cleanPcbAllLayers"), this);
    auto *openObject = button("Открыть объект в CAD", QStringLiteral("openPcbObject"), this);
    auto *zoomOut = button("\u2212", QStringLiteral("cleanPcbZoomOut"), this);
    auto *zoomIn = button("+", QStringLiteral("cleanPcbZoomIn"), this);
    top->addWidget(m_layerCombo);
    top->addWidget(allLayers);
    top->addWidget(openObject);
    top->addWidget(zoomOut);
    top->addWidget(zoomIn);
    top->addStretch();
    layout->addLayout(top);

    // The fixed height keeps the layer boxes to a single row; a board with many layers scrolls
    // sideways instead of widening the page.
    m_overlayArea = new QScrollArea(this);
    m_overlayArea->setObjectName(QStringLiteral("cleanPcbOverlay"));
    m_overlayArea->setWidgetResizable(true);
    m_overlayArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_overlayArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlayArea->setFixedHeight(48);
    m_overlayArea->setWidget(new QWidget);
    layout->addWidget(m_overlayArea);

    m_canvas = new BoardCanvas(this);
    m_canvas->setObjectName(QStringLiteral("cleanPcbCanvas"));
    layout->addWidget(m_canvas, 1);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("cleanPcbStatus"));
    m_statusLabel->setWordWrap(true);
    // Status texts can carry error messages from a build, so markup in them is shown as written.
    m_statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLabel);

    m_netLabel = new QLabel(this);
    m_netLabel->setObjectName(QStringLiteral("cleanPcbElectricalPath"));
    m_netLabel->setWordWrap(true);
    m_netLabel->setTextFormat(Qt::PlainText);
    m_netLabel->setStyleSheet(QStringLiteral("color: #72f4e7; font-weight: 600;"));
    layout->addWidget(m_netLabel);

    m_issuesTree = new QTreeWidget(this);
    m_issuesTree->setObjectName(QStringLiteral("cleanPcbIssues"));
    m_issuesTree->setColumnCount(4);
    m_issuesTree->setHeaderLabels({QStringLiteral("Уровень"), QStringLiteral("Слой / объект"),
                                   QStringLiteral("Причина"), QStringLiteral("Что сделать")});
    m_issuesTree->setRootIsDecorated(false);
    m_issuesTree->setMaximumHeight(170);
    m_issuesTree->setColumnWidth(0, 90);
    m_issuesTree->setColumnWidth(1, 240);
    m_issuesTree->setColumnWidth(2, 380);
    m_issuesTree->setWordWrap(true);
    m_issuesTree->hide();
    layout->addWidget(m_issuesTree);

    m_issueDetails = new QLabel(this);
    m_issueDetails->setObjectName(QStringLiteral("cleanPcbIssueDetails"));
    m_issueDetails->setTextFormat(Qt::PlainText);
    m_issueDetails->setWordWrap(true);
    m_issueDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_issueDetails->hide();
    layout->addWidget(m_issueDetails);

    auto *bottom = new QHBoxLayout;
    m_focusIssueButton = button("Показать ошибку", QStringLiteral("focusPcbIssue"), this);
    m_openIssueButton = button("Перейти к исправлению в CAD", QStringLiteral("openPcbIssue"), this);
    auto *refresh = button("Пересчитать и проверить", QStringLiteral("refreshPcbIssues"), this);
    // Both buttons wait for a current issue row; showIssueDetails enables them.
    m_focusIssueButton->setEnabled(false);
    m_openIssueButton->setEnabled(false);
    bottom->addWidget(m_focusIssueButton);
    bottom->addWidget(m_openIssueButton);
    bottom->addWidget(refresh);
    bottom->addStretch();
    layout->addLayout(bottom);
    // The rows of buttons yield their width when the panel is narrow: the panel is a page of the central tabs,
    // whose narrowest width is that of their widest page, and it must not keep the docks beside the tabs from
    // taking theirs while the CAD page is shown.
    for (QPushButton *wide : {openObject, m_focusIssueButton, m_openIssueButton, refresh, allLayers}) {
        QSizePolicy policy = wide->sizePolicy();
        // A push button normally refuses to shrink below the width of its caption. Ignored lifts
        // that limit, and the minimum of 24 pixels keeps something to click.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        wide->setSizePolicy(policy);
        wide->setMinimumWidth(24);
    }

    connect(refresh, &QPushButton::clicked, this, [this] { refreshIssues(); });
    connect(m_issuesTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { showIssueDetails(current); });
    connect(m_openIssueButton, &QPushButton::clicked, this, [this] { openCurrentIssueInCad(); });
    connect(m_focusIssueButton, &QPushButton::clicked, this, [this] { focusCurrentIssue(); });
    // Going through the button means a double click does nothing while the button is disabled.
    connect(m_issuesTree, &QTreeWidget::itemDoubleClicked, this, [this] { m_openIssueButton->click(); });
    m_canvas->setOpenInCadCallback([this](const Selection &selection) {
        // Read when the user acts, so the callback may be set or replaced after construction.
        if (m_openInCad)
            m_openInCad(selection);
    });
    m_canvas->setSelectionChangedCallback(
        [this](const std::optional<Selection> &selection) { showSelectionDetails(selection); });
    connect(openObject, &QPushButton::clicked, this, [this] { openSelectionInCad(); });
    // The two factors are reciprocal: one step in and one step out multiply to 1.2 × 1/1.2 = 1.
    connect(zoomIn, &QPushButton::clicked, this, [this] { m_canvas->zoomBy(1.2); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { m_canvas->zoomBy(1.0 / 1.2); });
    connect(allLayers, &QPushButton::clicked, this, [this] { showAllLayers(); });
    connect(m_layerCombo, &QComboBox::currentIndexChanged, this, [this](int index) { selectOverlayLayer(index); });
}

// The job can outlive the panel, and its callback captures this, so the callback has to be taken
// out here.
Panel::~Panel() {
    if (const std::shared_ptr<BoardSnapshotJob> build = m_build.lock())
        build->setFinishedCallback({});
}

// Detaches the old job before attaching the new one. Passing the same project and job again leaves
// a running build alone; passing the same job with another project cancels that build but keeps
// the job. The picture on the canvas stays until the next result arrives or clear is called.
void Panel::setProject(const CADProject *project, std::shared_ptr<BoardSnapshotJob> build) {
    const std::shared_ptr<BoardSnapshotJob> previous = m_build.lock();
    if (previous) {
        // A picture of another project would be stale when it arrives.
        if ((project != m_project || previous != build) && previous->isBuilding()) {
            previous->cancel();
            setStatus(nullptr);
        }
        // A job that is no longer ours must not deliver into this panel; one that is kept gets its
        // callback again below.
        if (previous != build)
            previous->setFinishedCallback({});
    }
    m_project = project;
    // Held weakly because the caller owns the job. Each use locks it anew, and a job that is gone
    // counts as no build.
    m_build = build;
    if (build) {
        // Hands over the builder set earlier through setSnapshotBuilder, so the order of the two
        // calls does not matter.
        build->setBuilder(m_builder);
        build->setFinishedCallback([this](const BoardSnapshotResult &result) { applySnapshot(result); });
    }
}

void Panel::setOpenInCadCallback(std::function<void(const Selection &)> callback) {
    m_openInCad = std::move(callback);
}

// Evaluates the present selection again, so the label and highlight gain or lose the nets behind
// resistors without a new click.
void Panel::setShowElectricalPath(bool show) {
    m_showElectricalPath = show;
    showSelectionDetails(m_canvas->selection());
}

void Panel::setBackgroundMode(int mode) {
    m_canvas->setBackgroundMode(mode);
}

int Panel::backgroundMode() const {
    return m_canvas->backgroundMode();
}

// A picked pad of a placed component keeps the kind ComponentInstance and only adds a padId, so
// objectId still names the component.
QString Panel::selectedComponentId() const {
    const std::optional<Selection> &selection = m_canvas->selection();
    return selection && selection->is(ObjectKind::ComponentInstance) ? selection->objectId : QString();
}

bool Panel::isBuilding() const {
    const std::shared_ptr<BoardSnapshotJob> build = m_build.lock();
    return build && build->isBuilding();
}

void Panel::setSnapshotBuilder(BoardSnapshotBuilder builder) {
    m_builder = std::move(builder);
    if (const std::shared_ptr<BoardSnapshotJob> build = m_build.lock())
        build->setBuilder(m_builder);
}

// Rows hold indexes into m_issues, so the tree and the list are emptied together. The details and
// buttons follow the tree, because clearing it can raise the current-item signal, which ends in
// showIssueDetails.
void Panel::resetIssueList() {
    m_issuesTree->clear();
    m_issuesTree->hide();
    m_issues.clear();
    m_issueDetails->clear();
    m_issueDetails->hide();
    m_openIssueButton->setEnabled(false);
    m_focusIssueButton->setEnabled(false);
}

// Old issues go at once, even when there is no project or job to build from, while the old picture
// stays on the canvas until applySnapshot replaces it.
void Panel::refreshIssues() {
    resetIssueList();
    m_netLabel->clear();
    const std::shared_ptr<BoardSnapshotJob> build = m_build.lock();
    if (!m_project || !build)
        return;
    setStatus([] { return text("Чистая PCB пересчитывается…"); });
    build->request(*m_project);
}

// Receives the job's result, good or failed. The layer boxes come first because they decide which
// layers the canvas shows, and the canvas gets the snapshot last.
void Panel::applySnapshot(const BoardSnapshotResult &result) {
    resetIssueList();
    if (!result.ok) {
        // A failed build removes the picture, boxes and combo entries but leaves m_checkedLayerIds
        // and m_overlayEdited, so the next good build restores the user's choice of layers.
        m_canvas->setSnapshot(std::nullopt);
        replaceOverlayWidget(new QWidget);
        // The signal this raises carries index -1, which selectOverlayLayer ignores.
        m_layerCombo->clear();
        setStatus([message = result.errorText] { return Localization::interfaceText(message); });
        return;
    }
    const BoardSnapshot &snapshot = result.snapshot;
    buildLayerOverlayChecks(snapshot);
    m_issues = snapshot.issues;
    // Errors move to the front and the order within each group stays: warning A, error B, warning
    // C, error D becomes B, D, A, C. Sorting must precede the rows, which store positions in this
    // list.
    std::stable_sort(m_issues.begin(), m_issues.end(),
                     [](const BoardIssue &a, const BoardIssue &b) { return a.isError && !b.isError; });
    for (qsizetype i = 0; i < m_issues.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_issuesTree);
        item->setData(0, Qt::UserRole, int(i));
        showIssueRow(item, m_issues.at(i));
    }
    const int errors =
        int(std::count_if(m_issues.cbegin(), m_issues.cend(), [](const BoardIssue &i) { return i.isError; }));
    const int warnings = int(m_issues.size()) - errors;
    if (!m_issues.isEmpty()) {
        m_issuesTree->show();
        // Selecting the first row raises the current-item signal, which fills the details and
        // enables both issue buttons.
        m_issuesTree->setCurrentItem(m_issuesTree->topLevelItem(0));
        // The counts are captured by value, so the sentence can be formed again in another
        // language: five issues with two errors give 2 and 3 each time.
        setStatus([errors, warnings] {
            const QString advice = errors > 0 ? text("Экспорт заблокирован до исправления критических ошибок.")
                                              : text("Проверьте отмеченные контакты перед экспортом.");
            return text("Диагностический просмотр: ошибок %1, предупреждений %2. Нерассчитанная медь не залита; "
                        "контуры отмечены пунктиром. %3")
                .arg(errors)
                .arg(warnings)
                .arg(advice);
        });
    } else {
        setStatus([] {
            return text("ЛКМ — выбрать; удержание ЛКМ — перемещение платы; двойной щелчок ЛКМ — показать плату по "
                        "центру; Ctrl + двойной щелчок — открыть объект в CAD; двойной щелчок ПКМ — показать всю "
                        "плату; колесо — масштаб; средняя кнопка — перемещение.");
        });
    }
    m_canvas->setSnapshot(snapshot);
}

// Keeps the function rather than its text, so applyLanguage can run it again. A null function
// empties the label.
void Panel::setStatus(std::function<QString()> status) {
    m_status = std::move(status);
    m_statusLabel->setText(m_status ? m_status() : QString());
}

// Serves both the first fill and a language switch, so it sets texts only and leaves the index
// stored in the row alone. Array entry 0 belongs to column 1, since column 0 holds the level and
// gets no tool tip.
void Panel::showIssueRow(QTreeWidgetItem *item, const BoardIssue &issue) {
    item->setText(0, issue.isError ? text("Ошибка") : text("Внимание"));
    const QString columns[] = {issue.layerId + QStringLiteral(" / ") + issue.objectId,
                               Localization::interfaceText(issue.reason), Localization::interfaceText(issue.hint)};
    for (int column = 1; column <= 3; ++column) {
        item->setText(column, columns[column - 1]);
        item->setToolTip(column, plainToolTip(columns[column - 1]));
    }
}

// Writes each text from its stored source, never from what is on screen, so repeated switches lose
// nothing.
void Panel::applyLanguage() {
    if (m_layerCombo->count() > 0)
        m_layerCombo->setItemText(0, text("Наложение слоёв"));
    // Entry 0 is the program's own caption and carries no label role, so layers start at 1.
    for (int i = 1; i < m_layerCombo->count(); ++i)
        m_layerCombo->setItemText(i, shownLabel(m_layerCombo->itemData(i, kLabelRole).toString()));
    for (QCheckBox *box : overlayBoxes())
        showLayerLabel(box);
    for (int row = 0; row < m_issuesTree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_issuesTree->topLevelItem(row);
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < m_issues.size())
            showIssueRow(item, m_issues.at(index));
    }
    // Changing row texts does not change the current item, so no signal refreshes the details and
    // it is done by hand.
    if (m_issuesTree->currentItem())
        showIssueDetails(m_issuesTree->currentItem());
    m_statusLabel->setText(m_status ? m_status() : QString());
    showSelectionDetails(m_canvas->selection());
    m_canvas->update();
}

void Panel::replaceOverlayWidget(QWidget *widget) {
    // The scroll area deletes the widget it held.
    m_overlayArea->setWidget(widget);
}

// Asks the widget tree each time; a kept list would point to deleted boxes once the overlay widget
// is replaced.
QList<QCheckBox *> Panel::overlayBoxes() const {
    QWidget *overlay = m_overlayArea->widget();
    return overlay ? overlay->findChildren<QCheckBox *>() : QList<QCheckBox *>();
}

// Rebuilds the combo entries and boxes and decides which layers start checked. Earlier choices
// survive if the layer still exists; until the first toggle, the layers visible in the project are
// added. With A and B checked before and a snapshot of B and a visible C, the result is B and C,
// or B alone once the user has edited the overlay.
void Panel::buildLayerOverlayChecks(const BoardSnapshot &snapshot) {
    QSet<QString> layerIds;
    for (const BoardLayer &layer : snapshot.layers)
        layerIds.insert(layer.id);
    QStringList checked;
    for (const QString &id : std::as_const(m_checkedLayerIds)) {
        if (layerIds.contains(id))
            checked.append(id);
    }
    if (!m_overlayEdited) {
        for (const BoardLayer &layer : snapshot.layers) {
            if (layer.visible)
                checked.append(layer.id);
        }
    }
    // A layer both checked before and visible in the project was appended twice above.
    checked.removeDuplicates();

    auto *overlay = new QWidget;
    auto *row = new QHBoxLayout(overlay);
    row->setContentsMargins(4, 2, 4, 2);
    {
        // Clearing and filling move the current index, and selectOverlayLayer must not act on a
        // half-filled list.
        const QSignalBlocker blocker(m_layerCombo);
        m_layerCombo->clear();
        m_layerCombo->addItem(text("Наложение слоёв"));
        for (const BoardLayer &layer : snapshot.layers) {
            m_layerCombo->addItem(shownLabel(layerLabel(layer)), layer.id);
            m_layerCombo->setItemData(m_layerCombo->count() - 1, layerLabel(layer), kLabelRole);
        }
    }
    for (const BoardLayer &layer : snapshot.layers) {
        auto *box = new QCheckBox(overlay);
        Localization::keepUserTexts(box);
        box->setProperty(kLayerLabelProperty, layerLabel(layer));
        showLayerLabel(box);
        box->setProperty(kLayerIdProperty, layer.id);
        box->setChecked(checked.contains(layer.id));
        // The stored colour text is checked: only the name of a valid colour reaches the style sheet.
        box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(layerColor(layer).name(QColor::HexRgb)));
        // Connected after setChecked, so restoring a state does not count as an edit and set
        // m_overlayEdited.
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) { onOverlayToggled(box, on); });
        row->addWidget(box);
    }
    row->addStretch();

    m_checkedLayerIds = checked;
    m_canvas->setVisibleLayerIds(QSet<QString>(checked.cbegin(), checked.cend()));
    replaceOverlayWidget(overlay);
}

// Runs for toggles made by code as well, such as choosing one layer, showing all or focusing an
// issue. After any of them new snapshots stop adding the project's visible layers, until clear
// resets the flag.
void Panel::onOverlayToggled(QCheckBox *box, bool on) {
    const QString id = box->property(kLayerIdProperty).toString();
    if (on)
        m_checkedLayerIds.append(id);
    else
        m_checkedLayerIds.removeAll(id);
    m_overlayEdited = true;
    m_checkedLayerIds.removeDuplicates();
    m_canvas->setVisibleLayerIds(QSet<QString>(m_checkedLayerIds.cbegin(), m_checkedLayerIds.cend()));
}

// Shows one layer alone. Index 0 is the caption and -1 means an empty list, so neither touches the
// boxes.
void Panel::selectOverlayLayer(int index) {
    if (index <= 0 || !m_overlayArea->widget())
        return;
    const QString id = m_layerCombo->itemData(index).toString();
    // Only boxes whose state changes emit toggled: going from A and B to B alone unchecks A, and
    // onOverlayToggled passes the new set to the canvas.
    for (QCheckBox *box : overlayBoxes())
        box->setChecked(box->property(kLayerIdProperty).toString() == id);
}

void Panel::showAllLayers() {
    for (QCheckBox *box : overlayBoxes())
        box->setChecked(true);
    // Index 0 is ignored by selectOverlayLayer, so the boxes stay checked. Leaving the old entry
    // current would make choosing that layer again raise no signal.
    m_layerCombo->setCurrentIndex(0);
}

// Returns the position in m_issues of the current row, or -1 when there is none or its index does
// not fit the list.
int Panel::currentIssueIndex() const {
    const QTreeWidgetItem *item = m_issuesTree->currentItem();
    if (!item)
        return -1;
    // Data that is not a number converts to 0, which would pass for the first issue without this
    // flag.
    bool ok = false;
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    return ok && index >= 0 && index < m_issues.size() ? index : -1;
}

void Panel::showIssueDetails(QTreeWidgetItem *current) {
    m_issueDetails->clear();
    m_openIssueButton->setEnabled(current != nullptr);
    m_focusIssueButton->setEnabled(current != nullptr);
    m_issueDetails->setVisible(current != nullptr);
    const int index = currentIssueIndex();
    if (!current || index < 0)
        return;
    const BoardIssue &issue = m_issues.at(index);
    m_issueDetails->setText(Localization::interfaceText(issue.reason) + QLatin1Char('\n') + text("Что сделать: ") +
                            Localization::interfaceText(issue.hint));
}

void Panel::focusCurrentIssue() {
    const int index = currentIssueIndex();
    if (index < 0)
        return;
    // A copy, so the issue stays valid whatever the slots run by setChecked do to the list.
    const BoardIssue issue = m_issues.at(index);
    for (QCheckBox *box : overlayBoxes()) {
        // The issue's layer is switched on before the canvas moves to it; other layers keep their
        // state.
        if (box->property(kLayerIdProperty).toString() == issue.layerId)
            box->setChecked(true);
    }
    m_canvas->focusIssue(issue);
}

void Panel::openCurrentIssueInCad() {
    const int index = currentIssueIndex();
    if (index < 0 || !m_openInCad)
        return;
    const BoardIssue &issue = m_issues.at(index);
    // The issue's object is passed on as a copper area, with no pad.
    m_openInCad(Selection{issue.layerId, issue.objectId, ObjectKind::CopperArea, QString()});
}

void Panel::openSelectionInCad() {
    // Copied, because the callback may lead to a change of the canvas selection while it still
    // uses this value.
    const std::optional<Selection> selection = m_canvas->selection();
    if (selection && m_openInCad)
        m_openInCad(*selection);
}

// Turns a pick into the net label and the highlight. Nothing picked, or a whole footprint, gives a
// prompt or an empty label; a single object is looked up, and only one that belongs to exactly one
// net is highlighted. Every path sets the canvas highlight, so none is left from an earlier pick.
void Panel::showSelectionDetails(const std::optional<Selection> &selection) {
    if (!m_project || !selection) {
        m_netLabel->setText(m_showElectricalPath ? text("Выберите отдельную ножку футпринта для показа цепи.")
                                                 : QString());
        m_canvas->setElectricalPath({});
        return;
    }
    const CADProject &project = *m_project;
    if (selection->is(ObjectKind::ComponentInstance) && selection->padId.isEmpty()) {
        m_netLabel->setText(text("Футпринт выбран. Нажмите на отдельную ножку для показа цепи."));
        m_canvas->setElectricalPath({});
        return;
    }
    // A placed component is asked for through the pad that was picked.
    const bool component = selection->is(ObjectKind::ComponentInstance);
    // For a picked pad the selection names the component in objectId and the pad in padId; the
    // lookup needs the kind ComponentPad with the padId.
    const ObjectKind type = component ? ObjectKind::ComponentPad : selection->kind;
    const QString id = component ? selection->padId : selection->objectId;
    const QStringList nets = Electrical::networksOfObject(project, type, selection->layerId, id);

    QString label;
    if (nets.size() == 1) {
        const QString net = nets.first();
        // Starts with the picked net itself, so the highlight works with the resistor option off.
        // If N1 is picked and the search reports N1 and N2, removing duplicates leaves N1 and N2.
        QStringList netSet{net};
        QStringList resistors;
        QString passText;
        if (m_showElectricalPath) {
            const Electrical::ResistorPathResult reach = Electrical::resistorPassThroughPath(project, net);
            netSet.append(QStringList(reach.reachedNetworks.cbegin(), reach.reachedNetworks.cend()));
            resistors = reach.resistorReferences;
            passText = Localization::interfaceText(Electrical::resistorPassThroughMessage(reach));
        }
        netSet.removeDuplicates();
        QHash<QString, Electrical::NetworkObjects> highlight;
        for (const ProjectImage &layer : project.layers()) {
            // Only layers of kind CAD are searched for objects to highlight; other layers are
            // passed over.
            if (layer.layerKind() != QLatin1String("CAD"))
                continue;
            Electrical::NetworkObjects objects;
            for (const QString &member : std::as_const(netSet))
                unite(objects, Electrical::objectsOfNetwork(project, member, layer));
            if (!objects.isEmpty())
                highlight.insert(layer.id(), objects);
        }
        m_canvas->setElectricalPath(highlight);

        // Both values go in with one arg call, so a percent sign followed by a digit inside an id
        // is not taken for a placeholder.
        label = text("Контакт %1 · сеть %2").arg(id, net);
        const QString netName = Electrical::networkNetLabel(project, net);
        if (!netName.isEmpty())
            label = netName + QStringLiteral(" · ") + label;
        if (!resistors.isEmpty()) {
            QStringList others = netSet;
            others.removeAll(net);
            // Sorting keeps the label independent of the order in which the nets were reached.
            std::sort(others.begin(), others.end());
            label +=
                text(" · через %1: %2").arg(resistors.join(QStringLiteral(", ")), others.join(QStringLiteral(", ")));
        } else if (m_showElectricalPath) {
            // With the option on and no resistor found, the message of the search takes the place
            // of the list of nets.
            label += QStringLiteral(" · ") + passText;
        }
    } else {
        // No net and several nets are told apart here: nets A and B are both named as ambiguous,
        // and neither is highlighted.
        label = nets.isEmpty() ? text("Контакт %1: цепь не установлена.").arg(id)
                               : text("Контакт %1: неоднозначно — %2.").arg(id, nets.join(QStringLiteral(", ")));
        if (selection->is(ObjectKind::ComponentInstance)) {
            const QString padLabel = Electrical::padNetLabel(project, selection->layerId, id);
            if (!padLabel.isEmpty())
                label = padLabel + QStringLiteral(" · ") + label;
        }
        m_canvas->setElectricalPath({});
    }
    m_netLabel->setText(label);
}

// Cancels the build and empties the page, but leaves the project, job and builder set, so a later
// refresh can build again.
void Panel::clear() {
    if (const std::shared_ptr<BoardSnapshotJob> build = m_build.lock())
        build->cancel();
    resetIssueList();
    // Forgetting the choice and the edit flag makes the next snapshot start from the layers
    // visible in the project.
    m_checkedLayerIds.clear();
    m_overlayEdited = false;
    m_canvas->setSnapshot(std::nullopt);
    m_canvas->setVisibleLayerIds({});
    setStatus(nullptr);
    m_netLabel->clear();
    {
        const QSignalBlocker blocker(m_layerCombo);
        m_layerCombo->clear();
    }
    replaceOverlayWidget(new QWidget);
}

} // namespace PcbBoardView
