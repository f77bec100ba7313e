#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class ProjectImage;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class ViaSearchResultModel;

// A search field with which the engineer finds a VIA of one layer by its number, id, link, coordinates or
// comment. The owner reads the choice from the result list: the current item's Qt::UserRole data is the VIA's
// index in the layer's VIA list, its tool tip data the entry's search text; no current item means no choice.
class ViaSearchWidget : public QWidget {
    Q_OBJECT

public:
    explicit ViaSearchWidget(QWidget *parent = nullptr);

    // Lists the VIAs of the layer (none for null) and chooses the last VIA of the preferred link, when given.
    // The layer is read here only; the widget keeps its own entries.
    void setLayer(const ProjectImage *layer, const QString &preferredLinkId = QString());

    // The chosen VIA's index in the layer's VIA list, or -1.
    int selectedViaIndex() const;

    QLineEdit *searchField() const { return m_searchField; }
    QComboBox *resultList() const { return m_resultList; }
    QLabel *countLabel() const { return m_countLabel; }

signals:
    // After every refill of the result list and whenever its current item changes.
    void selectionChanged();

protected:
    // Tool tips of the result list show comments and ids as the plain text they are.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QString label;
        QString searchText;
        int viaIndex = -1;
    };

    void applyFilter(int preferredViaIndex);

    QLineEdit *m_searchField = nullptr;
    QToolButton *m_pasteButton = nullptr;
    QComboBox *m_resultList = nullptr;
    QLabel *m_countLabel = nullptr;
    ViaSearchResultModel *m_model = nullptr;
    QList<Entry> m_entries;

    friend class ViaSearchResultModel;
};

// A read-only line edit showing the text, whose tool tip says how to select and copy it.
QLineEdit *makeCopyableReadOnlyLineEdit(const QString &text, QWidget *parent = nullptr);
