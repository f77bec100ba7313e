/*
 * Lets the user pick two layers and a set number of stored VIA pairs, and hands the choice back
 * through selectedPairs() and the two layer getters. Changes run down one chain: fillTargetCombo,
 * rebuildPairTable, applyRequiredCount, updateStatus, filterRows; a change enters at the step it
 * affects and runs on to the end. Steps that rewrite a combo box or the table block that widget's
 * signals, so the chain does not re-enter itself. Table row i and m_pairs[i] describe the same
 * pair, and the check marks in column 0 are the only record of which pairs are chosen.
 */
#include "viaalignmentdialog.h"

#include "phrasepairs.h"
#include "projectimage.h"
#include "vialinkpairs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A fixed text of the dialog in the current language; names and numbers are filled in afterwards.
QString phrase(const char *russian) {
    return Localization::interfaceText(QString::fromUtf8(russian));
}

// Accepts null, so the preferred layer and the list entries can be tested without a check
// beforehand.
bool isCadLayer(const ProjectImage *layer) {
    return layer && layer->layerKind() == QLatin1String("CAD");
}

// An unnamed layer shows its id, so that no combo box entry is blank; the id is stored as the
// entry's data in either case.
QString layerTitle(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

// QPoint(120, 45) gives "120, 45". filterRows searches this cell text too, so the space after the
// comma counts: the query "120,45" does not find it.
QString pointText(const QPoint &point) {
    return QStringLiteral("%1, %2").arg(point.x()).arg(point.y());
}

QLabel *wrappedLabel(const QString &text, const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Without this, Qt guesses the format and may interpret a text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

} // namespace

ViaAlignmentDialog::ViaAlignmentDialog(const QList<ProjectImage *> &layers, const ProjectImage *preferred,
                                       QWidget *parent)
    : QDialog(parent), m_layers(layers) {
    setWindowTitle(phrase("Совмещение чертежей по VIA"));
    resize(730, 570);

    m_referenceCombo = new QComboBox(this);
    m_referenceCombo->setObjectName(QStringLiteral("viaReferenceLayer"));
    m_targetCombo = new QComboBox(this);
    m_targetCombo->setObjectName(QStringLiteral("viaTargetLayer"));
    m_requiredSpin = new QSpinBox(this);
    m_requiredSpin->setObjectName(QStringLiteral("viaRequiredPairCount"));
    // Two pairs are the least that fix position, rotation and scale: they give four coordinate
    // equations for four unknowns (two shifts, an angle, a factor).
    m_requiredSpin->setRange(2, 6);
    m_requiredSpin->setValue(4);

    auto *form = new QFormLayout;
    form->addRow(phrase("Опорный CAD-слой:"), m_referenceCombo);
    form->addRow(phrase("Совмещаемый CAD-слой:"), m_targetCombo);
    form->addRow(phrase("Использовать пар VIA:"), m_requiredSpin);

    auto *explanation = wrappedLabel(
        phrase("Одна пара — два VIA, отмечающие одно отверстие на разных слоях.\n"
               "Здесь выбираются уже сохранённые пары, а не отдельные выделенные VIA. Для создания пары: "
               "правый клик по VIA → «Link Via to layers...» → выберите соответствующий VIA другого слоя → "
               "«Сохранить пару VIA».\n"
               "Команда совмещает положение, поворот и масштаб чертежей; электрические соединения дорожек не "
               "создаются."),
        QString(), this);
    m_viaCounts = wrappedLabel(QString(), QStringLiteral("viaPairCounts"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("viaPairSearch"));
    m_search->setPlaceholderText(phrase("Поиск пары: связь, ID VIA или координаты"));
    m_search->setClearButtonEnabled(true);
    m_searchCount = wrappedLabel(QString(), QStringLiteral("viaPairSearchCount"), this);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("viaPairTable"));
    m_table->setHorizontalHeaderLabels(
        {phrase("Выбрать"), phrase("Пара VIA"), phrase("Опорный (X, Y), px"), phrase("Совмещаемый (X, Y), px")});
    // This switches off text editing only; the boxes in column 0 still react to clicks because
    // their items are user-checkable.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The choice is made by check marks alone, so row highlighting, which would look like a second
    // kind of choice, is off.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_progress = wrappedLabel(QString(), QStringLiteral("viaPairProgress"), this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("viaAlignmentButtons"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(phrase("Предпросмотр совмещения"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(phrase("Отмена"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(explanation);
    layout->addWidget(m_viaCounts);
    layout->addWidget(m_search);
    layout->addWidget(m_searchCount);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_buttons);

    // The layer id goes into the item data because layerOfCombo() finds the layer by it; titles
    // may repeat.
    for (const ProjectImage *layer : std::as_const(m_layers)) {
        if (isCadLayer(layer))
            m_referenceCombo->addItem(layerTitle(*layer), layer->id());
    }
    // A preferred layer outside any group is usually the one to move: the reference is then a grouped layer.
    const ProjectImage *preferredReference = preferred;
    if (isCadLayer(preferred) && preferred->synchronizationGroupId().isEmpty()) {
        // The first grouped CAD layer in list order is taken. If there is none, the preferred
        // layer itself stays the reference.
        for (const ProjectImage *layer : std::as_const(m_layers)) {
            if (isCadLayer(layer) && !layer->synchronizationGroupId().isEmpty()) {
                preferredReference = layer;
                break;
            }
        }
    }
    if (preferredReference) {
        // A preferred layer that is not CAD is not in this list, so findData gives -1 and the
        // combo box stays on its first entry.
        const int index = m_referenceCombo->findData(preferredReference->id());
        if (index >= 0)
            m_referenceCombo->setCurrentIndex(index);
    }

    // Connected only after the reference combo box is filled and set, so the steps above do not
    // start the chain early; the fillTargetCombo() call below makes the first full pass.
    connect(m_referenceCombo, &QComboBox::currentIndexChanged, this, &ViaAlignmentDialog::fillTargetCombo);
    connect(m_targetCombo, &QComboBox::currentIndexChanged, this, &ViaAlignmentDialog::rebuildPairTable);
    connect(m_requiredSpin, &QSpinBox::valueChanged, this, &ViaAlignmentDialog::applyRequiredCount);
    connect(m_table, &QTableWidget::itemChanged, this, &ViaAlignmentDialog::updateStatus);
    connect(m_search, &QLineEdit::textChanged, this, &ViaAlignmentDialog::filterRows);
    // The button's enabled state carries the rule from updateStatus(), so checking it again here
    // keeps this path from accepting a wrong number of pairs.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_buttons->button(QDialogButtonBox::Ok)->isEnabled())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    fillTargetCombo();
    // Applies when a grouped layer replaced the preferred one as reference. With A in a group and
    // an ungrouped preferred B, the reference becomes A and B is chosen here as target, which
    // rebuilds the pair table through the signal.
    if (isCadLayer(preferred) && preferred != preferredReference) {
        const int index = m_targetCombo->findData(preferred->id());
        if (index >= 0)
            m_targetCombo->setCurrentIndex(index);
    }
}

ViaAlignmentDialog::~ViaAlignmentDialog() = default;

// Resolves the current entry to a layer by its stored id on each call, so no separate pointer has
// to be kept in step with the combo box. Returns null for an empty combo box or an id that is not
// in the list; null list entries are skipped.
ProjectImage *ViaAlignmentDialog::layerOfCombo(const QComboBox *combo) const {
    if (combo->currentIndex() < 0)
        return nullptr;
    const QString id = combo->currentData().toString();
    for (ProjectImage *layer : m_layers) {
        if (layer && layer->id() == id)
            return layer;
    }
    return nullptr;
}

ProjectImage *ViaAlignmentDialog::referenceLayer() const {
    return layerOfCombo(m_referenceCombo);
}

ProjectImage *ViaAlignmentDialog::targetLayer() const {
    return layerOfCombo(m_targetCombo);
}

QList<ViaPair> ViaAlignmentDialog::selectedPairs() const {
    QList<ViaPair> pairs;
    // Relies on table rows keeping the order of m_pairs. Sorting the table would break this and
    // hand out the wrong pairs.
    for (int row = 0; row < m_table->rowCount() && row < m_pairs.size(); ++row) {
        if (m_table->item(row, 0)->checkState() == Qt::Checked)
            pairs.append(m_pairs.at(row));
    }
    return pairs;
}

void ViaAlignmentDialog::fillTargetCombo() {
    {
        // Clearing and refilling would otherwise emit index changes and rebuild the table for
        // passing states; the call after this block rebuilds it once.
        const QSignalBlocker blocker(m_targetCombo);
        // Must be read before clear(), which discards the current entry.
        const QString previous = m_targetCombo->currentData().toString();
        m_targetCombo->clear();
        const ProjectImage *reference = referenceLayer();
        for (const ProjectImage *layer : std::as_const(m_layers)) {
            if (layer && layer != reference)
                m_targetCombo->addItem(layerTitle(*layer), layer->id());
        }
        // Keeps the earlier target across a change of reference where possible. If the reference
        // moves from A to B while B was the target, B is no longer listed, the search gives -1 and
        // the first entry stays current.
        const int index = m_targetCombo->findData(previous);
        if (!previous.isEmpty() && index >= 0)
            m_targetCombo->setCurrentIndex(index);
    }
    rebuildPairTable();
}

void ViaAlignmentDialog::rebuildPairTable() {
    {
        const QSignalBlocker tableBlocker(m_table);
        // Clearing the field would otherwise run filterRows() over the outgoing rows; the end of
        // the chain filters the new ones.
        const QSignalBlocker searchBlocker(m_search);
        m_search->clear();
        m_pairs.clear();
        // Reset here because collectLinkedViaPairs() is skipped when a layer is absent, and the
        // old count would then stay in the status text.
        m_ambiguousCount = 0;
        const ProjectImage *reference = referenceLayer();
        const ProjectImage *target = targetLayer();
        if (reference && target)
            m_pairs = collectLinkedViaPairs(*reference, *target, &m_ambiguousCount);
        // Going through zero rows deletes the old items, so nothing of the previous pair of layers
        // is left in the table.
        m_table->setRowCount(0);
        m_table->setRowCount(int(m_pairs.size()));
        for (int row = 0; row < m_pairs.size(); ++row) {
            const ViaPair &pair = m_pairs.at(row);
            auto *check = new QTableWidgetItem;
            check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            // An item shows a box only once it has a check state, so it is set even for unchecked;
            // applyRequiredCount() then ticks the first rows.
            check->setCheckState(Qt::Unchecked);
            m_table->setItem(row, 0, check);
            auto *link = new QTableWidgetItem(pair.linkId);
            const QColor colour = viaPairColour(row);
            link->setBackground(colour);
            // Keeps the link id readable on its background: a lightness of 100 gets white text,
            // 200 gets black.
            link->setForeground(colour.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
            m_table->setItem(row, 1, link);
            auto *referenceItem = new QTableWidgetItem(pointText(pair.referenceCenter));
            referenceItem->setToolTip(pair.referenceViaId);
            m_table->setItem(row, 2, referenceItem);
            auto *targetItem = new QTableWidgetItem(pointText(pair.targetCenter));
            targetItem->setToolTip(pair.targetViaId);
            m_table->setItem(row, 3, targetItem);
        }
    }
    applyRequiredCount();
}

// Ticks the first rows up to the required number and unticks the rest, replacing choices made by
// hand. With 4 required and 6 rows, rows 0 to 3 are ticked; with 3 rows all are ticked and the
// selection is still one short.
void ViaAlignmentDialog::applyRequiredCount() {
    {
        // Each changed box would otherwise emit itemChanged and run updateStatus() on a
        // half-updated table.
        const QSignalBlocker blocker(m_table);
        const int required = m_requiredSpin->value();
        for (int row = 0; row < m_table->rowCount(); ++row)
            m_table->item(row, 0)->setCheckState(row < required ? Qt::Checked : Qt::Unchecked);
    }
    updateStatus();
}

int ViaAlignmentDialog::checkedRowCount() const {
    int checked = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->checkState() == Qt::Checked)
            ++checked;
    }
    return checked;
}

void ViaAlignmentDialog::updateStatus() {
    const int selected = checkedRowCount();
    const int required = m_requiredSpin->value();
    const ProjectImage *reference = referenceLayer();
    const ProjectImage *target = targetLayer();
    const int pairs = int(m_pairs.size());
    m_viaCounts->setText(phrase("VIA на опорном слое: %1; на совмещаемом: %2.\n"
                                "Сохранённых соответствующих пар: %3. Для одной пары нужен VIA на каждом слое.")
                             .arg(reference ? reference->vias().size() : 0)
                             .arg(target ? target->vias().size() : 0)
                             .arg(pairs));
    QString progress = phrase("Выбрано %1 из %2 пар VIA.").arg(selected).arg(required) + QLatin1Char(' ');
    // The order of the cases matters: a lack of stored pairs comes before a lack of ticks, as
    // ticking cannot cure it. With 4 required, 3 stored pairs report 1 missing; with 6 stored, 3
    // ticks ask for 1 more and 5 ask for 1 fewer.
    if (!reference || !target)
        progress += phrase("Выберите два CAD-слоя.");
    else if (pairs < required)
        progress += phrase("Не хватает %1 сохранённых пар. Свяжите VIA на слоях или уменьшите требуемое число "
                           "пар (минимум 2).")
                        .arg(required - pairs);
    else if (selected < required)
        progress += phrase("Отметьте ещё %1 пар в таблице.").arg(required - selected);
    else if (selected > required)
        progress += phrase("Снимите %1 лишних галочек.").arg(selected - required);
    else
        progress += phrase("Готово к предпросмотру. Само совмещение ещё не выполнено.");
    // Advice only, it does not disable the button. Two pairs can be fitted exactly even if one is
    // linked wrongly, so no remaining error would reveal the mistake.
    if (selected == 2)
        progress +=
            QLatin1Char(' ') + phrase("Две пары задают преобразование, но не позволяют надёжно проверить ошибочную "
                                      "привязку. Рекомендуется минимум 3 неколлинеарные пары (не на одной прямой).");
    if (m_ambiguousCount > 0)
        progress +=
            QLatin1Char(' ') + phrase("Неоднозначных связей: %1 — не учитываются. У каждой пары должен быть ровно один "
                                      "VIA на каждом слое.")
                                   .arg(m_ambiguousCount);
    m_progress->setText(progress);
    // Requires equality, not a minimum, so that selectedPairs() returns exactly the requested
    // number after acceptance.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(reference && target && selected == required);
    // The count of ticked but hidden rows depends on the check marks, so it is refreshed with
    // them.
    filterRows();
}

void ViaAlignmentDialog::filterRows() {
    const QString query = m_search->text().trimmed();
    int shown = 0;
    int checkedHidden = 0;
    for (int row = 0; row < m_table->rowCount() && row < m_pairs.size(); ++row) {
        const ViaPair &pair = m_pairs.at(row);
        // Link "L7", ids "V1" and "V2" and two points become "L7 V1 V2 120, 45 118, 44"; the query
        // "v1" matches, as case is ignored.
        const QString searched = QStringList{pair.linkId, pair.referenceViaId, pair.targetViaId,
                                             m_table->item(row, 2)->text(), m_table->item(row, 3)->text()}
                                     .join(QLatin1Char(' '));
        const bool hidden = !query.isEmpty() && !searched.contains(query, Qt::CaseInsensitive);
        // Hiding a row leaves its items unchanged, so no itemChanged follows and updateStatus() is
        // not entered again.
        m_table->setRowHidden(row, hidden);
        if (hidden) {
            if (m_table->item(row, 0)->checkState() == Qt::Checked)
                ++checkedHidden;
        } else {
            ++shown;
        }
    }
    const int all = m_table->rowCount();
    // The hint about clearing the search appears only if there are rows and all are hidden; an
    // empty table is not blamed on the query.
    m_searchCount->setText(
        phrase("Показано пар: %1 из %2. Выбрано вне поиска: %3. Поиск не снимает галочки.%4")
            .arg(shown)
            .arg(all)
            .arg(checkedHidden)
            .arg(all > 0 && shown == 0 ? QLatin1Char(' ') + phrase("Совпадений нет — очистите поиск.") : QString()));
}
