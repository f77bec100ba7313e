#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

// The rows of the library dock's component and footprint lists: one plain record per row behind a model, so
// that a list of ten thousand entries is rebuilt in one reset without an object per row.
namespace ComponentLibrary {

// Item data roles of the dock's lists, trees and tables.
inline constexpr int kDefinitionIdRole = Qt::UserRole;
inline constexpr int kDefinitionVersionRole = Qt::UserRole + 1;
inline constexpr int kDatasheetIndexRole = Qt::UserRole + 2;
inline constexpr int kExternalKeyRole = Qt::UserRole + 3;
inline constexpr int kTreeKeyRole = Qt::UserRole + 4;
inline constexpr int kDetectedIndexRole = Qt::UserRole + 5;

// A tool tip that shows the text as written: text that the toolkit would take for markup is escaped.
QString plainToolTip(const QString &text);

struct LibraryListRow {
    QString text;
    QString toolTip;
    QString id;
    QString version;
    QString externalKey;
    bool enabled = true; // the "no results" placeholder is neither enabled nor selectable
};

class LibraryListModel : public QAbstractListModel {
public:
    explicit LibraryListModel(QObject *parent = nullptr);

    // Replaces every row in one reset.
    void setRows(QList<LibraryListRow> rows);
    const QList<LibraryListRow> &rows() const { return m_rows; }
    const LibraryListRow *row(int index) const;
    void setToolTip(int row, const QString &toolTip);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<LibraryListRow> m_rows;
};

// Every row two text lines high, so that the list can lay out its rows without measuring each.
class TwoLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace ComponentLibrary
