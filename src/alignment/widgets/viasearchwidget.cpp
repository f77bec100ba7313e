/*
 * Narrows one layer's VIAs by a typed text and offers the matches in a drop-down list. setLayer()
 * turns the VIAs into entries of label, search text and index; applyFilter() gathers the matching
 * entries, hands their positions to the model and sets the current item. The model stores only
 * positions into m_entries, so its rows must be replaced whenever the entries change. Refills
 * block the combo box's signals and announce the result once at the end, while a pick by the user
 * is passed on directly.
 */
#include "viasearchwidget.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// The filtered entries of the widget as a list model: a refill is one model reset, not one insertion per VIA.
class ViaSearchResultModel : public QAbstractListModel {
public:
    explicit ViaSearchResultModel(const ViaSearchWidget *owner) : QAbstractListModel(nullptr), m_owner(owner) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        // A flat list has no children, so a valid parent, meaning one of the rows, has none.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        // Two steps lead from row to VIA: with m_rows {2, 5}, row 1 means entry 5, whose UserRole
        // data is VIA index 5.
        const ViaSearchWidget::Entry &entry = m_owner->m_entries.at(m_rows.at(index.row()));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return entry.label;
        case Qt::UserRole:
            return entry.viaIndex;
        case Qt::ToolTipRole:
            return entry.searchText;
        default:
            return {};
        }
    }

    void setRows(QList<int> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // Searches the filtered rows only, so a VIA hidden by the query gives -1, as does the index -1
    // itself.
    int rowOfVia(int viaIndex) const {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_owner->m_entries.at(m_rows.at(row)).viaIndex == viaIndex)
                return row;
        }
        return -1;
    }

private:
    // Not owned, and read on each data() call; the owner must outlive the model's use.
    const ViaSearchWidget *m_owner;
    QList<int> m_rows; // indices into the owner's entries, in entry order
};

ViaSearchWidget::ViaSearchWidget(QWidget *parent) : QWidget(parent) {
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("viaSearchText"));
    m_searchField->setPlaceholderText(Localization::pick("Search: VIA number, ID, link, coordinates or comment",
                                                         "Поиск: номер VIA, ID, связь, координаты или комментарий"));
    m_searchField->setClearButtonEnabled(true);

    m_pasteButton = new QToolButton(this);
    m_pasteButton->setObjectName(QStringLiteral("viaSearchPaste"));
    m_pasteButton->setText(Localization::pick("Paste", "Вставить"));
    m_pasteButton->setToolTip(
        Localization::pick("Paste text from the clipboard (Ctrl+V)", "Вставить текст из буфера обмена (Ctrl+V)"));

    m_model = new ViaSearchResultModel(this);
    // The model's constructor sets no parent, so ownership passes to the widget here; the combo
    // box only uses the model.
    m_model->setParent(this);
    m_resultList = new QComboBox(this);
    Localization::keepUserTexts(m_resultList); // VIA ids, numbers and comments
    m_resultList->setObjectName(QStringLiteral("viaSearchResults"));
    m_resultList->setModel(m_model);
    m_resultList->setMaxVisibleItems(16);
    m_resultList->setMinimumContentsLength(35);
    // The width follows the minimum length set above and not the longest entry, so long link ids
    // do not widen the window.
    m_resultList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Tool tip events of the open list arrive at the view's viewport, so eventFilter() has to
    // watch that and not the combo box.
    m_resultList->view()->viewport()->installEventFilter(this);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("viaSearchCount"));
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->setWordWrap(true);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField);
    searchRow->addWidget(m_pasteButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(searchRow);
    layout->addWidget(m_resultList);
    layout->addWidget(m_countLabel);

    connect(m_pasteButton, &QToolButton::clicked, this, [this] {
        m_searchField->setFocus();
        m_searchField->paste();
    });
    // The argument -1 means no preference: the VIA chosen so far is kept if it still matches.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { applyFilter(-1); });
    connect(m_resultList, &QComboBox::currentIndexChanged, this, &ViaSearchWidget::selectionChanged);

    applyFilter(-1);
}

void ViaSearchWidget::setLayer(const ProjectImage *layer, const QString &preferredLinkId) {
    // From here until setRows({}) below, the model's rows point into a list that is being
    // replaced, so nothing in between may query the model.
    m_entries.clear();
    {
        // The cleared field would otherwise start applyFilter() while the entries are empty and
        // the model still has its old rows.
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    }
    int preferred = -1;
    if (layer) {
        const QString noLink = Localization::pick(" [no link]", " [без связи]");
        const QList<CADVia> &vias = layer->vias();
        m_entries.reserve(vias.size());
        for (int i = 0; i < vias.size(); ++i) {
            const CADVia &via = vias.at(i);
            // The exact centre is used where it is known, otherwise the whole-pixel one. A first
            // VIA at (12, 34) without a link is shown as "VIA 1 — (12.000, 34.000) px [no link]".
            const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
            QString label =
                QStringLiteral("VIA %1 — (%2, %3) px").arg(i + 1).arg(centre.x(), 0, 'f', 3).arg(centre.y(), 0, 'f', 3);
            label += via.inter_layer_link_id.isEmpty()
                         ? noLink
                         : QStringLiteral(" [") + via.inter_layer_link_id + QLatin1Char(']');
            // The search text begins with the visible label, so whatever the user sees can be
            // searched for, and the id and comment are added to it. The last field is the position
            // in the layer's list, one less than the number shown.
            m_entries.append(Entry{label, label + QLatin1Char(' ') + via.id + QLatin1Char(' ') + via.comment, i});
            if (!preferredLinkId.isEmpty() && via.inter_layer_link_id == preferredLinkId)
                preferred = i;
        }
    }
    {
        // Emptying the rows also drops the current item. Otherwise applyFilter(-1) would read the
        // previous layer's VIA index and carry it over to an unrelated VIA of the new layer.
        const QSignalBlocker blocker(m_resultList);
        m_model->setRows({});
    }
    applyFilter(preferred);
}

int ViaSearchWidget::selectedViaIndex() const {
    const QVariant data = m_resultList->currentData(Qt::UserRole);
    return data.isValid() ? data.toInt() : -1;
}

void ViaSearchWidget::applyFilter(int preferredViaIndex) {
    // Read before the model is reset, because afterwards the current item is gone.
    if (preferredViaIndex < 0)
        preferredViaIndex = selectedViaIndex();
    const QString query = m_searchField->text().trimmed();
    QList<int> rows;
    rows.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) {
        // An empty query is contained in any text, so it lists all entries.
        if (m_entries.at(i).searchText.contains(query, Qt::CaseInsensitive))
            rows.append(i);
    }
    // Kept in a variable because rows is moved into the model below and must not be read after
    // that.
    const bool anyMatch = !rows.isEmpty();
    {
        // The reset and the new current item would each report a change; blocked, they lead to the
        // single signal at the end of this method.
        const QSignalBlocker blocker(m_resultList);
        m_model->setRows(std::move(rows));
        // As a freshly filled list does, the first item is current unless the chosen VIA still matches.
        const int row = m_model->rowOfVia(preferredViaIndex);
        m_resultList->setCurrentIndex(row >= 0 ? row : (anyMatch ? 0 : -1));
    }
    m_resultList->setEnabled(anyMatch);

    if (m_entries.isEmpty()) {
        m_countLabel->setText(
            Localization::pick("There are no CAD VIAs on this layer. Place a VIA on the right hole first.",
                               "На этом слое нет CAD VIA. Сначала установите VIA на нужном отверстии."));
    } else if (anyMatch) {
        m_countLabel->setText(Localization::pick("VIAs found: %1 of %2.", "Найдено VIA: %1 из %2.")
                                  .arg(m_model->rowCount())
                                  .arg(m_entries.size()));
    } else {
        m_countLabel->setText(Localization::pick("VIAs found: %1 of %2. Change the query or clear the search.",
                                                 "Найдено VIA: %1 из %2. Измените запрос или очистите поиск.")
                                  .arg(0)
                                  .arg(m_entries.size()));
    }
    // Emitted even if the same VIA stays current, so a listener must expect repeated values.
    emit selectionChanged();
}

bool ViaSearchWidget::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ToolTip && watched == m_resultList->view()->viewport()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // The event position is relative to the viewport, as indexAt() expects. Outside the items
        // the index is invalid, its text is empty and a tip still on show is hidden.
        const QModelIndex index = m_resultList->view()->indexAt(help->pos());
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                               m_resultList->view()->viewport());
        // Marks the event as handled, so the view does not show its own tip over this one.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *makeCopyableReadOnlyLineEdit(const QString &text, QWidget *parent) {
    auto *edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    // A new line edit has its cursor at the end; moving it to the start makes a long text show its
    // beginning.
    edit->setCursorPosition(0);
    edit->setToolTip(Localization::pick("Select the text with the mouse or Ctrl+A; Ctrl+C copies it",
                                        "Выделите текст мышью или Ctrl+A; Ctrl+C — копировать"));
    return edit;
}
