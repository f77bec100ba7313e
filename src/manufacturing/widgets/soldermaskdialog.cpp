/*
 * Lets the operator edit a project's solder mask settings in a modal dialog and choose which VIAs
 * get a mask opening. The project's VIAs are first gathered into sorted rows, each with a key that
 * the table carries unseen in its check column, and Save turns the checked rows back into a set of
 * those keys. The free functions for counting, bulk checking, enabling and filtering work directly
 * on the table, whose check states are the sole record of the selection while the dialog is open.
 * The project is written once, at the very end, after the edited settings have passed validation
 * and proved different from the current ones.
 */
#include "soldermaskdialog.h"

#include "applicationmenutranslator.h"
#include "checkindicatorstyle.h"
#include "phrasepairs.h"
#include "userprompts.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Gerber {

namespace {

// Joins layer id and VIA id into the key of a VIA without a link id, so that VIA "1" on two layers
// gives two keys.
constexpr QChar kUnitSeparator(0x001F);

// Rows hold this text in either interface language, so the dialog can recognise a missing net by
// comparing with it and translate just the cell it shows.
QString unassignedNet() {
    return QStringLiteral("не назначена");
}

// The opened keys compared up to surrounding blanks, as the mask derivation reads them.
bool isOpened(const QSet<QString> &opened, const QString &key) {
    // The set is scanned instead of looked up by hash: a stored " V1 " has to match the row key
    // "V1", which contains() would miss.
    const QString wanted = key.trimmed();
    return std::any_of(opened.cbegin(), opened.cend(), [&](const QString &item) { return item.trimmed() == wanted; });
}

} // namespace

// Keeps both ends of a long id, where similar ids tend to differ. 18 characters stay whole; the 19
// of "ABCDEFGHIJKLMNOPQRS" become the 17 of "ABCDEFGH…LMNOPQRS". The result is for display and can
// be the same for two VIAs, so it must not serve as a key.
QString shortViaLabel(const QString &text) {
    if (text.size() <= 18)
        return text;
    return text.left(8) + QStringLiteral("…") + text.right(8);
}

// Linked VIAs come first, one row per link however many layers it joins; the VIAs of CAD layers
// follow and add a row where their key is not listed yet. The order of the two passes matters: the
// link's row knows the net and all its layers, while a row made from a single VIA knows neither.
QList<SolderMaskViaRow> fillSolderMaskViaRows(const CADProject &project) {
    QList<SolderMaskViaRow> rows;
    QSet<QString> listed;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        // The mask derivation keys a linked VIA by its trimmed link id: the row must use the same key.
        const QString key = link.id.trimmed();
        // A link without an id has no key to store, and of two links with the same trimmed id the
        // first one gives the row.
        if (key.isEmpty() || listed.contains(key))
            continue;
        SolderMaskViaRow row;
        row.key = key;
        row.label = shortViaLabel(link.id);
        // The net is known just for links with a through stack; a missing stack and a blank
        // confirmed net end in the same placeholder.
        const QString net = link.through_stack ? link.through_stack->confirmed_net.trimmed() : QString();
        row.net = net.isEmpty() ? unassignedNet() : net;
        QStringList layers;
        for (const ViaLinking::Member &member : link.members) {
            const ProjectImage *layer = project.findLayer(member.layer_id);
            const QString name =
                layer && !layer->name().trimmed().isEmpty() ? layer->name().trimmed() : member.layer_id;
            // Compared by name, not by id: two members on one layer, or on two layers of the same
            // name, show it once. A member whose layer is not found or has a blank name appears
            // under its layer id.
            if (!layers.contains(name))
                layers.append(name);
        }
        row.layers = layers.join(QStringLiteral(" → "));
        rows.append(row);
        listed.insert(key);
    }
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind().trimmed().toUpper() != QLatin1String("CAD"))
            continue;
        for (const CADVia &via : layer.vias()) {
            QString key = via.inter_layer_link_id.trimmed();
            // A VIA that names a link keeps that link's id as its key even when the project has no
            // such link, so several VIAs naming it share one row, labelled after the first.
            if (key.isEmpty())
                key = layer.id() + kUnitSeparator + via.id;
            if (key.trimmed().isEmpty() || listed.contains(key))
                continue;
            rows.append(
                {key, shortViaLabel(via.id), unassignedNet(), layer.name().isEmpty() ? layer.id() : layer.name()});
            listed.insert(key);
        }
    }
    // Rows are grouped by net, then by label. The keys are unique, so the last comparison settles
    // equal labels, such as two shortened ids, and the order does not depend on the order of links
    // and layers.
    std::stable_sort(rows.begin(), rows.end(), [](const SolderMaskViaRow &a, const SolderMaskViaRow &b) {
        if (const int net = QString::localeAwareCompare(a.net, b.net); net != 0)
            return net < 0;
        if (const int label = QString::localeAwareCompare(a.label, b.label); label != 0)
            return label < 0;
        return a.key < b.key;
    });
    return rows;
}

// Rows hidden by the search count too, both as checked and in the total, because they are saved as
// well.
void updateSelectionCountLabel(QTableWidget *table, QLabel *label) {
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        checked += table->item(row, 0) && table->item(row, 0)->checkState() == Qt::Checked ? 1 : 0;
    label->setText(Localization::pick("Selected: %1 of %2", "Выбрано: %1 из %2").arg(checked).arg(table->rowCount()));
}

// Rows hidden by the search keep their state, so selections can be built up over several searches.
// The closing recount makes the label right even for a caller that has not connected itemChanged
// to it.
void setVisibleRowsChecked(QTableWidget *table, QLabel *label, Qt::CheckState state) {
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row) && table->item(row, 0))
            table->item(row, 0)->setCheckState(state);
    }
    updateSelectionCountLabel(table, label);
}

// Other modes disable the selection widgets without clearing them: the check marks survive a
// change of mode and are saved whichever mode is chosen.
void updateViaSelectionEnabled(QComboBox *mode, const QList<QWidget *> &controlled) {
    const bool selected = mode->currentData().toInt() == SolderMaskSettings::OPEN_SELECTED;
    for (QWidget *widget : controlled)
        widget->setEnabled(selected);
}

// Searches the cells as displayed, so the cut-out middle of a shortened id is not found. The cells
// are joined with blanks, which lets "v1 gnd" match label "V1" with net "GND". An empty text shows
// every row again.
void filterSolderMaskViaRows(QTableWidget *table, const QString &text) {
    for (int row = 0; row < table->rowCount(); ++row) {
        QString joined;
        for (int column = 1; column < 4; ++column)
            joined += QLatin1Char(' ') + (table->item(row, column) ? table->item(row, column)->text() : QString());
        table->setRowHidden(row, !text.isEmpty() && !joined.contains(text, Qt::CaseInsensitive));
    }
}

// Returns true when the project's settings were changed; cancelling, settings that fail validation
// and a Save without any difference return false and leave the project untouched.
bool editSolderMaskSettings(CADProject &project, QWidget *parent, UserPrompts *prompts) {
    const SolderMaskSettings current = project.solderMaskSettings();

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("solderMaskDialog"));
    dialog.setStyleSheet(checkIndicatorStyleSheet());
    dialog.setWindowTitle(QStringLiteral("Паяльная маска — окна площадок и VIA"));
    dialog.resize(860, 620);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro =
        new QLabel(QStringLiteral("Настройки применяются только к производным слоям Top/Bottom Solder Mask при "
                                  "следующей проверке или экспорте Gerber. Медь, отверстия и исходные "
                                  "CAD-объекты не изменяются."),
                   &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    auto *expansion = new QDoubleSpinBox(&dialog);
    expansion->setObjectName(QStringLiteral("maskExpansion"));
    // Range and decimals are set before the value because the box clamps and rounds what it is
    // given: with its defaults, -0.05 would become 0 and 0.058 would become 0.06.
    expansion->setRange(-1.0, 1.0);
    expansion->setDecimals(3);
    expansion->setSingleStep(0.025);
    expansion->setSuffix(QStringLiteral(" мм"));
    expansion->setValue(current.expansionMillimeters);
    expansion->setToolTip(
        QStringLiteral("Положительное значение увеличивает окно относительно меди; отрицательное уменьшает."));
    form->addRow(QStringLiteral("Расширение окна:"), expansion);
    auto *web = new QDoubleSpinBox(&dialog);
    web->setObjectName(QStringLiteral("maskMinimumWeb"));
    web->setRange(0.0, 5.0);
    web->setDecimals(3);
    web->setSingleStep(0.025);
    web->setSuffix(QStringLiteral(" мм"));
    web->setValue(current.minimumWebMillimeters);
    web->setToolTip(QStringLiteral("При меньшей перемычке программа выдаст предупреждение перед производством."));
    form->addRow(QStringLiteral("Мин. перемычка маски:"), web);
    auto *mode = new QComboBox(&dialog);
    mode->setObjectName(QStringLiteral("maskViaMode"));
    mode->addItem(QStringLiteral("Закрыть все VIA маской"), int(SolderMaskSettings::TENT_ALL));
    mode->addItem(QStringLiteral("Открыть все VIA"), int(SolderMaskSettings::OPEN_ALL));
    mode->addItem(QStringLiteral("Открыть только выбранные VIA"), int(SolderMaskSettings::OPEN_SELECTED));
    // A mode missing from the list gives -1 from findData; it falls back to the first entry, all
    // VIAs tented, so that currentData always holds a mode.
    mode->setCurrentIndex(std::max(0, mode->findData(int(current.viaOpeningMode))));
    form->addRow(QStringLiteral("Окна VIA:"), mode);
    layout->addLayout(form);

    auto *selectionLabel =
        new QLabel(QStringLiteral("Выбор VIA (используется в режиме «Открыть только выбранные»):"), &dialog);
    layout->addWidget(selectionLabel);
    auto *search = new QLineEdit(&dialog);
    search->setObjectName(QStringLiteral("maskViaSearch"));
    search->setPlaceholderText(QStringLiteral("Поиск по VIA, цепи или слою…"));
    layout->addWidget(search);

    const QList<SolderMaskViaRow> rows = fillSolderMaskViaRows(project);
    auto *table = new QTableWidget(int(rows.size()), 4, &dialog);
    table->setObjectName(QStringLiteral("solderMaskViaTable"));
    table->setHorizontalHeaderLabels({Localization::pick("Open", "Открыть"), QStringLiteral("VIA"),
                                      Localization::pick("Net", "Цепь"), Localization::pick("Layers", "Слои")});
    for (int column = 0; column < 3; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    // The window's dark style gives tables a dark base; the alternate rows follow it instead of the light default.
    table->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: rgba(38, 50, 56, 230); }"));
    for (int row = 0; row < rows.size(); ++row) {
        const SolderMaskViaRow &via = rows.at(row);
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(isOpened(current.openedViaLinkIds, via.key) ? Qt::Checked : Qt::Unchecked);
        // The full key travels with the check item, since the visible label may be shortened and
        // cannot be turned back into it.
        check->setData(SolderMaskKeyRole, via.key);
        table->setItem(row, 0, check);
        const QString net = via.net == unassignedNet() ? Localization::pick("not assigned", "не назначена") : via.net;
        const QStringList cells = {via.label, net, via.layers};
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(row, column + 1, item);
        }
    }
    // VIA ids, nets and layer names are the user's.
    Localization::keepUserTexts(table);
    layout->addWidget(table, 1);

    auto *row = new QHBoxLayout;
    auto *selectVisible = new QPushButton(QStringLiteral("Выбрать видимые"), &dialog);
    selectVisible->setObjectName(QStringLiteral("maskSelectVisible"));
    auto *clearVisible = new QPushButton(QStringLiteral("Снять видимые"), &dialog);
    clearVisible->setObjectName(QStringLiteral("maskClearVisible"));
    auto *count = new QLabel(&dialog);
    count->setObjectName(QStringLiteral("maskSelectionCount"));
    // The count is composed in the current language here.
    Localization::keepUserTexts(count);
    row->addWidget(selectVisible);
    row->addWidget(clearVisible);
    row->addStretch();
    row->addWidget(count);
    layout->addLayout(row);
    auto *important = new QLabel(QStringLiteral("Важно: открытие VIA в маске не меняет электрическую цепь VIA. "
                                                "Минимальная перемычка проверяется по итоговой геометрии окон."),
                                 &dialog);
    important->setWordWrap(true);
    layout->addWidget(important);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);

    // The widgets that have a meaning in the "selected" mode alone; the mask expansion and the
    // minimum web stay editable in every mode.
    const QList<QWidget *> controlled = {selectionLabel, search, table, selectVisible, clearVisible, count};
    QObject::connect(mode, &QComboBox::currentIndexChanged, &dialog,
                     [mode, controlled] { updateViaSelectionEnabled(mode, controlled); });
    QObject::connect(search, &QLineEdit::textChanged, &dialog,
                     [table](const QString &text) { filterSolderMaskViaRows(table, text); });
    QObject::connect(selectVisible, &QPushButton::clicked, &dialog,
                     [table, count] { setVisibleRowsChecked(table, count, Qt::Checked); });
    QObject::connect(clearVisible, &QPushButton::clicked, &dialog,
                     [table, count] { setVisibleRowsChecked(table, count, Qt::Unchecked); });
    QObject::connect(table, &QTableWidget::itemChanged, &dialog,
                     [table, count] { updateSelectionCountLabel(table, count); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The rows and the mode were set before the signals were connected, so the first count and the
    // first enabled state have to be worked out here.
    updateSelectionCountLabel(table, count);
    updateViaSelectionEnabled(mode, controlled);

    if (dialog.exec() != QDialog::Accepted)
        return false;

    SolderMaskSettings edited;
    edited.expansionMillimeters = expansion->value();
    edited.minimumWebMillimeters = web->value();
    edited.viaOpeningMode = static_cast<SolderMaskSettings::ViaOpeningMode>(mode->currentData().toInt());
    // The set is built anew from all rows, hidden ones included. A previously opened key that no
    // longer has a row is thereby dropped, and one stored with surrounding blanks is replaced by
    // the row's own key.
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *check = table->item(r, 0);
        if (check && check->checkState() == Qt::Checked)
            edited.openedViaLinkIds.insert(check->data(SolderMaskKeyRole).toString());
    }
    QString error;
    if (!edited.validate(&error)) {
        const QString title = QStringLiteral("Паяльная маска");
        const QString text = Localization::interfaceText(error);
        if (prompts) {
            prompts->warning(&dialog, title, text);
        } else {
            // Without a prompts object a plain message box stands in; the text format is fixed
            // because the box would otherwise interpret a message that resembles markup.
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, &dialog);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        return false;
    }
    // An unchanged Save reports false, so the caller does not take it for a change of the project.
    if (edited == current)
        return false;
    project.setSolderMaskSettings(edited);
    return true;
}

} // namespace Gerber
