/*
 * Shows the user guide as a searchable tree of sections beside an article pane. The guide page is
 * cut into sections once per language and kept; the dialog filters that list into the tree and
 * draws the page for the current item. A changed query or language rebuilds the tree through
 * applySearch, while selecting an item or following a link only redraws through renderArticle. The
 * item ids stored in the tree tie these steps together: they restore the selection after a
 * rebuild, find the article and resolve links.
 */
#include "fullguidedialog.h"

#include "helpresources.h"
#include "uitextcatalog.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

namespace Help {

namespace {

QString pick(int language, const char *english, const char *russian) {
    return QString::fromUtf8(language == kLanguageRussian ? russian : english);
}

// A null item gives an empty id. Stage and section items have non-empty ids, so an empty one
// matches nothing in the tree.
QString itemId(const QTreeWidgetItem *item) {
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// Lets Qt's rich text parser drop the tags and decode the entities, so "A &amp; B" becomes "A &
// B".
QString plainText(const QString &html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Search texts and queries compare lower-case, with "ё" written as "е".
QString searchForm(const QString &text) {
    // Lower-casing comes first so that the capital "Ё" is folded by the single replacement too.
    QString folded = text.toLower();
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

// Ends with the body element still open; renderArticle appends the content and the closing tags.
const QString kPageStyle = QStringLiteral(
    "<html><head><style>body{color:#1d2b36;background:#ffffff;}h2{color:#006e80;}h3{color:#294d5d;}p{margin-top:"
    "10px;margin-bottom:14px;}li{margin-bottom:8px;}a{color:#006e80;}th{background:#edf3f5;}td,th{padding:8px;}"
    "table{border-collapse:collapse;}code,kbd{background:#edf1f4;}.path,.check,.note,.example{background:#edf5f6;"
    "padding:12px;}</style></head><body>");

} // namespace

QList<GuideSection> FullGuideDialog::parseGuide(const QString &resourcePath) {
    ensureHelpResources();
    QList<GuideSection> sections;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable resource gives an empty list, which renderArticle later reports as a guide
        // that is not loaded.
        return sections;
    }
    const QString page = QString::fromUtf8(file.readAll());
    // The attributes must appear in exactly this order and spelling for a section to be found. The
    // lazy body stops at the first closing section tag, so sections cannot be nested.
    static const QRegularExpression sectionPattern(
        QStringLiteral("<section class=\"article\" id=\"([^\"]+)\" data-stage=\"([^\"]+)\">([\\s\\S]*?)</section>"));
    static const QRegularExpression headingPattern(QStringLiteral("<h2>([\\s\\S]*?)</h2>"));
    static const QRegularExpression detailsPattern(QStringLiteral("<details(?: open)?>"));
    QRegularExpressionMatchIterator it = sectionPattern.globalMatch(page);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString body = match.captured(3);
        const QRegularExpressionMatch heading = headingPattern.match(body);
        // A section without an h2 heading has no title for the tree and is skipped.
        if (!heading.hasMatch()) {
            continue;
        }
        GuideSection section;
        section.id = match.captured(1);
        section.stageLabel = match.captured(2);
        section.title = plainText(heading.captured(1));
        // Collapsible blocks are not part of the HTML subset that Qt's rich text draws, so they
        // become plain blocks with an h3 in place of the summary.
        body.replace(detailsPattern, QStringLiteral("<div>"));
        body.replace(QStringLiteral("</details>"), QStringLiteral("</div>"));
        body.replace(QStringLiteral("<summary>"), QStringLiteral("<h3>"));
        body.replace(QStringLiteral("</summary>"), QStringLiteral("</h3>"));
        section.articleHtml = body;
        // The body still contains its heading, so a search finds words of the title as well.
        section.searchText = searchForm(plainText(body));
        sections.append(section);
    }
    return sections;
}

// Each list is parsed on first use and lives until the program ends, so callers may hold the
// reference. A code other than Russian gets the English guide.
const QList<GuideSection> &guideSections(int language) {
    if (language == kLanguageRussian) {
        static const QList<GuideSection> russian =
            FullGuideDialog::parseGuide(QStringLiteral(":/help/site/guide-ru.html"));
        return russian;
    }
    static const QList<GuideSection> english = FullGuideDialog::parseGuide(QStringLiteral(":/help/site/guide-en.html"));
    return english;
}

FullGuideDialog::FullGuideDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fullHelpDialog"));
    // Closing deletes the dialog, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own: it paints its own background under the application's transparent widgets.
    setStyleSheet(QStringLiteral("QDialog#fullHelpDialog { background: #111619; }"));
    QSize size(1120, 780);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Leaves a margin on small screens: with 1366 x 728 available the dialog opens at 1120 x
        // 658.
        size = QSize(qMin(size.width(), available.width() - 40), qMin(size.height(), available.height() - 70));
    }
    resize(size);

    auto *layout = new QVBoxLayout(this);
    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_subtitle);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("fullHelpSearch"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("fullHelpTree"));
    m_tree->setMinimumWidth(260);
    m_tree->setHeaderHidden(true);
    m_article = new QTextBrowser(splitter);
    m_article->setObjectName(QStringLiteral("fullHelpArticle"));
    // Links between sections are followed by the dialog; the browser opens none by itself.
    m_article->setOpenLinks(false);
    m_article->setOpenExternalLinks(false);
    m_article->setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: #1d2b36; padding: 18px; }"));
    QFont font = m_article->font();
    font.setPointSize(11);
    m_article->setFont(font);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_article);
    splitter->setSizes({320, 760});
    // Extra width goes to the article pane, not to the tree.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("fullHelpStatus"));
    layout->addWidget(m_status);
    m_close = new QPushButton(this);
    layout->addWidget(m_close, 0, Qt::AlignRight);

    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_search, &QLineEdit::textChanged, this, &FullGuideDialog::applySearch);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &FullGuideDialog::renderArticle);
    connect(m_article, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        // A link without a fragment does nothing; one such as "#route" selects that section in the
        // tree.
        if (!link.fragment().isEmpty()) {
            showSection(link.fragment());
        }
    });

    // Set before the two calls below, because both read the language.
    m_language = kLanguageRussian;
    applyTexts();
    applySearch();
}

FullGuideDialog::~FullGuideDialog() = default;

QString FullGuideDialog::currentId() const {
    return itemId(m_tree->currentItem());
}

void FullGuideDialog::setLanguage(int language) {
    const int code = language == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
    if (code != m_language) {
        // A query typed in the old language is dropped. The signal is blocked because it would run
        // applySearch while m_language still holds the old value; the rebuild happens once, at the
        // end.
        const bool wasBlocked = m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(wasBlocked);
    }
    m_language = code;
    applyTexts();
    applySearch();
}

void FullGuideDialog::applyTexts() {
    setWindowTitle(pick(m_language, "Velmora CAD — Full user guide", "Velmora CAD — Полное руководство"));
    m_subtitle->setText(pick(m_language, "Ostrel user guide · October 15, 2026 · English edition",
                             "Руководство версии Ostrel · 15 октября 2026 · Русская редакция"));
    m_search->setPlaceholderText(
        pick(m_language, "Search all sections: VIA, Crop, notch…", "Поиск по всем разделам: VIA, Crop, выемка…"));
    m_close->setText(pick(m_language, "Close", "Закрыть"));
}

void FullGuideDialog::applySearch() {
    // Must be read before the tree is cleared, since the selection is lost with the items.
    const QString remembered = currentId();
    // Clearing and selecting would otherwise emit currentItemChanged and redraw the article along
    // the way; renderArticle is called once below instead.
    const bool wasBlocked = m_tree->blockSignals(true);
    m_tree->clear();
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // A section must contain every term, in any order and also inside words. "VIA  Crop" gives
    // "via" and "crop"; an empty query gives no terms, so all sections match.
    const QStringList terms = searchForm(m_search->text()).split(whiteSpace, Qt::SkipEmptyParts);
    const QList<GuideSection> &sections = guideSections(m_language);
    QTreeWidgetItem *stageItem = nullptr;
    QTreeWidgetItem *toSelect = nullptr;
    QString previousStage;
    int found = 0;
    for (const GuideSection &section : sections) {
        bool matches = true;
        for (const QString &term : terms) {
            if (!section.searchText.contains(term)) {
                matches = false;
                break;
            }
        }
        if (!matches) {
            continue;
        }
        ++found;
        // A stage item is made only when a matching section needs it, so stages without matches do
        // not appear. Sections of one stage must follow each other in the guide to share an item.
        if (!stageItem || section.stageLabel != previousStage) {
            previousStage = section.stageLabel;
            stageItem = new QTreeWidgetItem(m_tree);
            stageItem->setText(0, section.stageLabel);
            // Uses just the first two characters of the label, so the id stays the same across
            // languages where those agree.
            stageItem->setData(0, Qt::UserRole, QStringLiteral("stage:") + section.stageLabel.left(2));
            if (itemId(stageItem) == remembered) {
                toSelect = stageItem;
            }
        }
        auto *item = new QTreeWidgetItem(stageItem);
        item->setText(0, section.title);
        item->setData(0, Qt::UserRole, section.id);
        if (section.id == remembered) {
            toSelect = item;
        }
    }
    m_tree->expandAll();
    if (toSelect) {
        m_tree->setCurrentItem(toSelect);
    } else if (m_tree->topLevelItemCount() > 0) {
        // When the remembered item is gone, the first stage is selected and its list of sections
        // is shown.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    m_status->setText(
        pick(m_language, "Topics: %1 of %2", "Найдено разделов: %1 из %2").arg(found).arg(sections.size()));
    renderArticle();
    m_tree->blockSignals(wasBlocked);
}

void FullGuideDialog::renderArticle() {
    const QTreeWidgetItem *current = m_tree->currentItem();
    const QList<GuideSection> &sections = guideSections(m_language);
    QString content;
    // No current item means an empty tree: either the query matched nothing or the guide has no
    // sections at all.
    if (!current) {
        if (!sections.isEmpty()) {
            content = pick(m_language, "<h2>No matches</h2><p>Try a different search query.</p>",
                           "<h2>Совпадений нет</h2><p>Измените поисковый запрос.</p>");
        } else {
            content = pick(m_language, "<h2>Guide not loaded</h2><p>Check the application installation.</p>",
                           "<h2>Руководство не загружено</h2><p>Проверьте установку программы.</p>");
        }
    } else if (itemId(current).startsWith(QStringLiteral("stage:"))) {
        content = QStringLiteral("<h2>") + current->text(0).toHtmlEscaped() + QStringLiteral("</h2><ul>");
        for (int i = 0; i < current->childCount(); ++i) {
            const QTreeWidgetItem *child = current->child(i);
            // Titles are plain text and need escaping. Clicking an entry comes back through
            // anchorClicked to showSection with the section's id.
            content += QStringLiteral("<li><a href=\"#%1\">%2</a></li>")
                           .arg(itemId(child).toHtmlEscaped(), child->text(0).toHtmlEscaped());
        }
        content += QStringLiteral("</ul>");
    } else {
        const QString id = itemId(current);
        bool found = false;
        for (const GuideSection &section : sections) {
            if (section.id == id) {
                content = section.articleHtml;
                found = true;
                break;
            }
        }
        if (!found) {
            // An id missing from the list leaves the page shown so far.
            return;
        }
    }
    m_article->setHtml(kPageStyle + content + QStringLiteral("</body></html>"));
}

void FullGuideDialog::showSection(const QString &id) {
    const QString target = id.isEmpty() ? QStringLiteral("route") : id;
    if (!m_search->text().isEmpty()) {
        // The filter could be hiding the target. Clearing emits textChanged, and applySearch
        // rebuilds the full tree before this call returns, so the search for the item must start
        // after it.
        m_search->clear();
    }
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (itemId(*it) == target) {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            // Selecting an item that is already current emits no signal, so the article is drawn
            // explicitly.
            renderArticle();
            return;
        }
    }
    // An unknown id falls back to the first stage.
    if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    renderArticle();
}

} // namespace Help
