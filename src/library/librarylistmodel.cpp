/*
 * Serves a flat list of plain records to Qt views. setRows() swaps the whole list, and the views
 * then pull text, tool tips and keys through data() and flags(), which both look the record up
 * with the bounds-checked row().
 */
#include "librarylistmodel.h"

#include <QFontMetrics>
#include <QTextDocument>

namespace ComponentLibrary {

QString plainToolTip(const QString &text) {
    // The conversion escapes the markup, and its Pre mode keeps line breaks and runs of spaces.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

LibraryListModel::LibraryListModel(QObject *parent) : QAbstractListModel(parent) {}

void LibraryListModel::setRows(QList<LibraryListRow> rows) {
    beginResetModel();
    // Must stay between the begin and end calls. Pointers from row() dangle afterwards, and views
    // drop their selection.
    m_rows = std::move(rows);
    endResetModel();
}

const LibraryListRow *LibraryListModel::row(int index) const {
    return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
}

void LibraryListModel::setToolTip(int row, const QString &toolTip) {
    // An unchanged text returns early, so no view is notified for nothing.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).toolTip == toolTip)
        return;
    m_rows[row].toolTip = toolTip;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

int LibraryListModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children; a nonzero count here would make the list look like a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex &index, int role) const {
    const LibraryListRow *entry = row(index.row());
    if (!entry || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return entry->text;
    case Qt::ToolTipRole:
        return entry->toolTip.isEmpty() ? QVariant() : QVariant(plainToolTip(entry->toolTip));
    case kDefinitionIdRole:
        // An empty id yields an invalid QVariant, so a reader can test for its absence.
        return entry->id.isEmpty() ? QVariant() : QVariant(entry->id);
    case kDefinitionVersionRole:
        return entry->version.isEmpty() ? QVariant() : QVariant(entry->version);
    case kExternalKeyRole:
        return entry->externalKey.isEmpty() ? QVariant() : QVariant(entry->externalKey);
    default:
        return QVariant();
    }
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex &index) const {
    const LibraryListRow *entry = row(index.row());
    if (!entry || !entry->enabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    // With a line spacing of 16 the minimum is 2 * 16 + 6 = 38; a taller base hint wins.
    size.setHeight(std::max(size.height(), 2 * metrics.lineSpacing() + 6));
    return size;
}

} // namespace ComponentLibrary
