/*
 * Fills the Help menu, opens the topic browser, the guide and the About window on request, and
 * relabels whatever is open when the language changes. Topics come from one static table, and tree
 * items carry ids that do not depend on the language, so a selection survives relabelling. In the
 * topic browser a request becomes a tree selection, whose id then picks the article to show.
 * Windows are held by guarded pointers that are cleared on closing, so the next request builds a
 * fresh one.
 */
#include "helpcenter.h"

#include "aboutdialog.h"
#include "fullguidedialog.h"
#include "helpresources.h"
#include "uitextcatalog.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace Help {

namespace {

// The same relative path serves both languages: "01-start/project.md" becomes
// ":/help/en/01-start/project.md" and ":/help/ru/01-start/project.md", so a topic needs a file at
// the same place under each folder.
Topic makeTopic(const char *id, int stage, const char *english, const char *russian, const char *path) {
    Topic topic;
    topic.id = QString::fromUtf8(id);
    topic.stage = stage;
    topic.englishTitle = QString::fromUtf8(english);
    topic.russianTitle = QString::fromUtf8(russian);
    topic.englishResource = QStringLiteral(":/help/en/") + QString::fromUtf8(path);
    topic.russianResource = QStringLiteral(":/help/ru/") + QString::fromUtf8(path);
    return topic;
}

QString pick(int language, const char *english, const char *russian) {
    return QString::fromUtf8(language == kLanguageRussian ? russian : english);
}

QString itemId(const QTreeWidgetItem *item) {
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void showAndRaise(QWidget *dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

// Built on the first call and shared from then on. Order matters twice: topics of one stage must
// stand together, because populateDialog starts a new heading whenever the stage number changes,
// and setLanguage pairs the menu entries with this list by index.
const QList<Topic> &helpTopics() {
    static const QList<Topic> topics = {
        makeTopic("project", 1, "Create and save a project", "Создать и сохранить проект", "01-start/project.md"),
        makeTopic("ostrel", 1, "Ostrel edition and support", "Версия Ostrel и поддержка", "01-start/ostrel.md"),
        makeTopic("photos", 2, "Load photos and working copies", "Загрузить фотографии и рабочие копии",
                  "02-images/photos.md"),
        makeTopic("crop", 2, "Start point and Crop", "Начальная точка и Crop", "02-images/crop.md"),
        makeTopic("calibration", 3, "Calibrate X and Y", "Калибровать X и Y", "03-alignment/calibration.md"),
        makeTopic("sync-points", 3, "Align layers by points", "Совместить слои по точкам",
                  "03-alignment/sync-points.md"),
        makeTopic("sync-via", 3, "Align CAD by VIAs", "Совместить CAD по VIA", "03-alignment/sync-via.md"),
        makeTopic("photo-fit", 3, "Replace and fit a photo under CAD", "Заменить и подогнать фото под CAD",
                  "03-alignment/photo-fit.md"),
        makeTopic("drawing", 4, "Create CAD and trace the board", "Создать CAD и обвести плату",
                  "04-reconstruction/drawing.md"),
        makeTopic("outline", 4, "Board outline and holes", "Контур платы и отверстия", "04-reconstruction/outline.md"),
        makeTopic("gerber", 5, "Validate and export Gerber", "Проверить и экспортировать Gerber",
                  "05-output/gerber.md"),
    };
    return topics;
}

QString helpStageTitles(int stage, int language) {
    switch (stage) {
    case 1:
        return pick(language, "Getting started", "Начало работы");
    case 2:
        return pick(language, "Preparing images", "Подготовка изображений");
    case 3:
        return pick(language, "Calibration and alignment", "Калибровка и совмещение");
    case 4:
        return pick(language, "Reconstructing the board", "Восстановление платы");
    case 5:
        return pick(language, "Validation and export", "Проверка и экспорт");
    default:
        return QString();
    }
}

QString guideStageTitles(int stage, int language) {
    switch (stage) {
    case 1:
        return pick(language, "Getting started", "Начало работы");
    case 2:
        return pick(language, "Preparing photos", "Подготовка фотографий");
    case 3:
        return pick(language, "Calibration and alignment", "Калибровка и совмещение");
    case 4:
        return pick(language, "New photo under existing CAD", "Новое фото под готовым CAD");
    case 5:
        return pick(language, "CAD and electrical objects", "CAD и электрические объекты");
    case 6:
        return pick(language, "Board outline and mechanics", "Контур платы и механика");
    case 7:
        return pick(language, "Fabrication layers and export", "Технические слои и производство");
    case 8:
        return pick(language, "Troubleshooting", "Решение затруднений");
    case 9:
        return pick(language, "Practice and reference", "Практика и справочные материалы");
    default:
        return QString();
    }
}

// Entries are created with empty texts, and the closing setLanguage call names them. Without a
// menu no entries are made, yet the dialogs can still be opened as long as there is a main window,
// which also owns this object.
Center::Center(QMenu *helpMenu, QWidget *mainWindow)
    : QObject(mainWindow), m_helpMenu(helpMenu), m_mainWindow(mainWindow) {
    if (m_helpMenu) {
        m_fullGuideAction = m_helpMenu->addAction(QString());
        connect(m_fullGuideAction, &QAction::triggered, this, [this] { openGuide(QString()); });

        m_stagesMenu = m_helpMenu->addMenu(QString());
        for (int stage = 1; stage <= 9; ++stage) {
            QAction *action = m_stagesMenu->addAction(QString());
            // Padded to two digits: stage 5 gives "stage:05", the form showSection takes. The
            // topic tree's own stage ids are unpadded ("stage:5").
            const QString section = QStringLiteral("stage:%1").arg(stage, 2, 10, QLatin1Char('0'));
            connect(action, &QAction::triggered, this, [this, section] { openGuide(section); });
            m_stageActions.append(action);
        }

        m_helpMenu->addSeparator();

        m_quickHelpMenu = m_helpMenu->addMenu(QString());
        for (const Topic &topic : helpTopics()) {
            QAction *action = m_quickHelpMenu->addAction(QString());
            action->setData(topic.id);
            const QString id = topic.id;
            connect(action, &QAction::triggered, this, [this, id] { open(id); });
            m_topicActions.append(action);
        }
    }
    setLanguage(m_language);
}

Center::~Center() = default;

QDialog *Center::helpDialog() const {
    return m_helpDialog;
}

FullGuideDialog *Center::guideDialog() const {
    return m_guideDialog;
}

AboutDialog *Center::aboutDialog() const {
    return m_aboutDialog;
}

// The language is stored first, since dialogs opened later and the tree's selection handler read
// m_language. Pointers are checked because the menu or a dialog may already be gone.
void Center::setLanguage(int language) {
    m_language = language;
    const bool russian = language == kLanguageRussian;
    if (m_helpMenu) {
        m_helpMenu->setTitle(russian ? QStringLiteral("Справка") : QStringLiteral("Help"));
    }
    if (m_fullGuideAction) {
        m_fullGuideAction->setText(pick(language, "Full user guide…", "Полное руководство пользователя…"));
    }
    if (m_stagesMenu) {
        m_stagesMenu->setTitle(pick(language, "Guide stages", "Руководство по этапам"));
    }
    if (m_quickHelpMenu) {
        m_quickHelpMenu->setTitle(pick(language, "Quick help (English)", "Краткая справка"));
    }
    for (int i = 0; i < m_stageActions.size(); ++i) {
        if (m_stageActions[i]) {
            m_stageActions[i]->setText(QStringLiteral("%1. %2").arg(i + 1).arg(guideStageTitles(i + 1, language)));
        }
    }
    const QList<Topic> &topics = helpTopics();
    for (int i = 0; i < m_topicActions.size() && i < topics.size(); ++i) {
        if (m_topicActions[i]) {
            m_topicActions[i]->setText(russian ? topics[i].russianTitle : topics[i].englishTitle);
        }
    }
    if (m_helpDialog) {
        // The selected id is taken before populateDialog clears the tree, and the same topic or
        // stage is then selected again in the new language.
        auto *tree = m_helpDialog->findChild<QTreeWidget *>(QStringLiteral("helpTopicsTree"));
        populateDialog(m_helpDialog, language, tree ? itemId(tree->currentItem()) : QString());
    }
    if (m_guideDialog) {
        m_guideDialog->setLanguage(language);
    }
    if (m_aboutDialog) {
        m_aboutDialog->setLanguage(language);
    }
}

// Builds the bare window without texts or topics; populateDialog must follow. The object names set
// here are the contract with populateDialog, setLanguage and open, which find the parts by them.
QDialog *Center::buildHelpDialog(QWidget *parent) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("helpCenterDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(1020, 700);
    // A window of its own: it paints its own background under the application's transparent widgets.
    dialog->setStyleSheet(QStringLiteral("QDialog#helpCenterDialog { background: #111619; }"));
    auto *layout = new QVBoxLayout(dialog);
    auto *splitter = new QSplitter(Qt::Horizontal, dialog);
    auto *tree = new QTreeWidget(splitter);
    tree->setObjectName(QStringLiteral("helpTopicsTree"));
    tree->setMinimumWidth(270);
    auto *article = new QTextBrowser(splitter);
    article->setObjectName(QStringLiteral("helpArticle"));
    // Links select topics of the tree; the browser follows none by itself.
    article->setOpenLinks(false);
    article->setOpenExternalLinks(false);
    // Dark text on white, as in the user guide: the articles' links keep the usual link colour.
    article->setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: #1d2b36; padding: 12px; }"));
    splitter->addWidget(tree);
    splitter->addWidget(article);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    auto *close = new QPushButton(dialog);
    close->setObjectName(QStringLiteral("helpCloseButton"));
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    // m_language is read when the selection changes, not when the dialog is built, so articles
    // follow a later language switch.
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this, tree, article] { showSelectedTopic(tree, article, m_language); });
    // A link such as "#crop" has the fragment "crop", which is looked up as an item id; the
    // changed selection then loads the article through the handler above.
    connect(article, &QTextBrowser::anchorClicked, this,
            [tree](const QUrl &link) { selectTopic(tree, link.fragment()); });
    return dialog;
}

void Center::forgetWhenClosed(QDialog *dialog) {
    // A closed dialog is deleted only when the event loop gets to it; a request in between builds a new one
    // rather than raising the one about to go.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_helpDialog == dialog) {
            m_helpDialog = nullptr;
        } else if (m_guideDialog == dialog) {
            m_guideDialog = nullptr;
        } else if (m_aboutDialog == dialog) {
            m_aboutDialog = nullptr;
        }
    });
}

// A new dialog is filled with the topic selected, or with the first topic for an empty id. In an
// open one just the selection moves, and the selection handler loads the article; with an empty id
// it is merely raised.
void Center::open(const QString &topicId) {
    if (!m_mainWindow) {
        return;
    }
    if (!m_helpDialog) {
        m_helpDialog = buildHelpDialog(m_mainWindow);
        forgetWhenClosed(m_helpDialog);
        populateDialog(m_helpDialog, m_language, topicId);
    } else if (!topicId.isEmpty()) {
        selectTopic(m_helpDialog->findChild<QTreeWidget *>(QStringLiteral("helpTopicsTree")), topicId);
    }
    showAndRaise(m_helpDialog);
}

// Rebuilds the tree from scratch in the language given, selects the topic and renders it. A dialog
// without the named tree or article is left untouched, while the close button is optional.
void Center::populateDialog(QDialog *dialog, int language, const QString &topicId) {
    if (!dialog) {
        return;
    }
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("helpTopicsTree"));
    auto *article = dialog->findChild<QTextBrowser *>(QStringLiteral("helpArticle"));
    if (!tree || !article) {
        return;
    }
    const bool russian = language == kLanguageRussian;
    // With signals off, clearing and reselecting do not run the selection handler, which would
    // load articles midway and in m_language rather than the language passed in.
    const bool wasBlocked = tree->blockSignals(true);
    tree->clear();
    tree->setHeaderLabel(pick(language, "Help topics", "Разделы справки"));
    QTreeWidgetItem *stageItem = nullptr;
    int stage = 0;
    for (const Topic &topic : helpTopics()) {
        // Consecutive topics share a heading: "project" and "ostrel" go under stage 1, then
        // "photos" with stage 2 opens the next one.
        if (!stageItem || topic.stage != stage) {
            stage = topic.stage;
            stageItem = new QTreeWidgetItem(tree);
            stageItem->setText(0, QStringLiteral("%1. %2").arg(stage).arg(helpStageTitles(stage, language)));
            // The "stage:" prefix is what tells headings from topics in showSelectedTopic, so a
            // topic id must not begin with it.
            stageItem->setData(0, Qt::UserRole, QStringLiteral("stage:%1").arg(stage));
        }
        auto *item = new QTreeWidgetItem(stageItem);
        item->setText(0, russian ? topic.russianTitle : topic.englishTitle);
        item->setData(0, Qt::UserRole, topic.id);
    }
    tree->expandAll();
    selectTopic(tree, topicId);
    // Called directly because the selection handler is blocked; it must come after selectTopic,
    // whose choice it reads.
    showSelectedTopic(tree, article, language);
    tree->blockSignals(wasBlocked);
    dialog->setWindowTitle(pick(language, "Velmora CAD — Help", "Velmora CAD — Справка"));
    if (auto *close = dialog->findChild<QPushButton *>(QStringLiteral("helpCloseButton"))) {
        close->setText(pick(language, "Close", "Закрыть"));
    }
}

// Walks stage headings and topics alike, so either kind of id can be selected. An id that matches
// nothing, an empty one included, falls back to the first topic of the first stage; in an empty
// tree nothing is selected.
void Center::selectTopic(QTreeWidget *tree, const QString &id) {
    if (!tree) {
        return;
    }
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (itemId(*it) == id) {
            tree->setCurrentItem(*it);
            return;
        }
    }
    if (QTreeWidgetItem *first = tree->topLevelItem(0); first && first->childCount() > 0) {
        tree->setCurrentItem(first->child(0));
    }
}

// A stage heading gets a generated list of links to its topics, a topic its Markdown article. With
// no current item the id is empty and loadTopic supplies its "Help unavailable" text.
void Center::showSelectedTopic(QTreeWidget *tree, QTextBrowser *article, int language) {
    if (!tree || !article) {
        return;
    }
    const QTreeWidgetItem *current = tree->currentItem();
    const QString id = itemId(current);
    if (current && id.startsWith(QStringLiteral("stage:"))) {
        QString html = QStringLiteral("<h2>") + current->text(0).toHtmlEscaped() + QStringLiteral("</h2><ul>");
        for (int i = 0; i < current->childCount(); ++i) {
            const QTreeWidgetItem *child = current->child(i);
            // Stage 1 yields the links "#project" and "#ostrel", which return through
            // anchorClicked to selectTopic. Both values go into one arg call, so a percent sign in
            // a title is not taken for a placeholder.
            html +=
                QStringLiteral("<li><a href=\"#%1\">%2</a></li>").arg(itemId(child), child->text(0).toHtmlEscaped());
        }
        html += QStringLiteral("</ul>");
        article->setHtml(html);
        return;
    }
    article->setMarkdown(loadTopic(id, language));
}

// An unknown id and a resource that cannot be opened end in the same text, itself Markdown. The
// other language's article is not tried.
QString Center::loadTopic(const QString &id, int language) {
    // Must precede opening the file, as the ":/help" paths lead to compiled-in resources that have
    // to be registered first.
    ensureHelpResources();
    const bool russian = language == kLanguageRussian;
    for (const Topic &topic : helpTopics()) {
        if (topic.id != id) {
            continue;
        }
        QFile file(russian ? topic.russianResource : topic.englishResource);
        if (file.open(QIODevice::ReadOnly)) {
            return QString::fromUtf8(file.readAll());
        }
        break;
    }
    return pick(language, "# Help unavailable\n\nThis topic is missing from this build.",
                "# Справка недоступна\n\nРаздел не найден в этой сборке.");
}

// A new guide has missed earlier language changes, so the language is set before the section is
// shown. Unlike in open, an empty id is passed on too and takes an already open guide to its
// start.
void Center::openGuide(const QString &sectionId) {
    if (!m_mainWindow) {
        return;
    }
    if (!m_guideDialog) {
        m_guideDialog = new FullGuideDialog(m_mainWindow);
        forgetWhenClosed(m_guideDialog);
    }
    m_guideDialog->setLanguage(m_language);
    m_guideDialog->showSection(sectionId);
    showAndRaise(m_guideDialog);
}

void Center::showAbout() {
    if (!m_mainWindow) {
        return;
    }
    if (!m_aboutDialog) {
        // The opener and the contact are handed over only at creation, so both should be set
        // before the window is asked for.
        m_aboutDialog = new AboutDialog(m_mainWindow, m_opener, m_contact);
        forgetWhenClosed(m_aboutDialog);
    }
    m_aboutDialog->setLanguage(m_language);
    showAndRaise(m_aboutDialog);
}

} // namespace Help
