#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;

namespace Help {

// One article section of the user guide page.
struct GuideSection {
    QString id;
    QString stageLabel; // "05 · CAD and electrical objects"
    QString title;      // the heading as plain text
    QString articleHtml;
    QString searchText; // the article as plain text, lower-case, "ё" as "е"
};

// The sections of the guide in the language (1 Russian, anything else English), parsed on first use and kept
// for the run; empty when the guide cannot be read.
const QList<GuideSection> &guideSections(int language);

// The full user guide, section by section: a search line, a tree of the stages and their sections, the
// selected section, the number of sections found, and a close button. Deleted when closed.
class FullGuideDialog : public QDialog {
    Q_OBJECT

public:
    explicit FullGuideDialog(QWidget *parent);
    ~FullGuideDialog() override;

    void setLanguage(int language);
    int language() const { return m_language; }
    // A section id or a stage ("stage:05"); empty: the guide's start.
    void showSection(const QString &id);
    // The id of the current tree item; empty when there is none.
    QString currentId() const;

    void applySearch();
    void renderArticle();

    // The article sections of a guide page among the resources.
    static QList<GuideSection> parseGuide(const QString &resourcePath);

private:
    // Window title, subtitle, search placeholder and close button in the dialog's language.
    void applyTexts();

    QLineEdit *m_search = nullptr;
    QTreeWidget *m_tree = nullptr;
    QTextBrowser *m_article = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_close = nullptr;
    int m_language = 1;
};

} // namespace Help
