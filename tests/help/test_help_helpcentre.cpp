/*
 * Tests the help centre through a real main window and Help menu, created anew for each test.
 * Opening a topic selects an item in the tree, and the selected item's id decides which article is
 * shown, so the tests mostly compare that id with the beginning of the article. Stages are
 * top-level items with ids such as "stage:3", and topics are their children. The last tests call
 * the static loading and display functions directly, without opening the dialog.
 */
#include "helpcenter.h"

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

// The help centre dialog: its tree of stages and topics, the articles, links and the language switch.
class TestHelpHelpCentre : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls these two around every test function and every data row, so no selection or
    // language carries over.
    void init();
    void cleanup();
    void treeHoldsFiveStagesWithTheirTopics();
    void stageShowsLinksThatSelectItsTopics();
    void openMovesAnOpenDialogToTheTopic();
    void languageSwitchKeepsTheSelection();
    void unknownTopicShowsHelpUnavailable_data();
    void unknownTopicShowsHelpUnavailable();
    void everyArticleExistsInBothLanguages();

private:
    // The three helpers look the widgets up anew on each call. They need an existing dialog, so
    // the tests that use them call open() first; currentId() also needs a selected item.
    QTreeWidget *tree() const { return m_center->helpDialog()->findChild<QTreeWidget *>("helpTopicsTree"); }
    QTextBrowser *article() const { return m_center->helpDialog()->findChild<QTextBrowser *>("helpArticle"); }
    QString currentId() const { return tree()->currentItem()->data(0, Qt::UserRole).toString(); }

    QMainWindow *m_window = nullptr;
    // Not deleted by the test itself: cleanup() deletes the window and relies on that taking the
    // centre with it.
    Help::Center *m_center = nullptr;
};

void TestHelpHelpCentre::init() {
    m_window = new QMainWindow;
    QMenu *help = m_window->menuBar()->addMenu(QStringLiteral("Help"));
    m_center = new Help::Center(help, m_window);
    // Sets English explicitly, so the expected texts do not depend on the starting language.
    m_center->setLanguage(0);
}

void TestHelpHelpCentre::cleanup() {
    delete m_window;
    // Cleared together, so that neither pointer is left dangling between tests.
    m_window = nullptr;
    m_center = nullptr;
}

void TestHelpHelpCentre::treeHoldsFiveStagesWithTheirTopics() {
    m_center->open(QString());
    QDialog *dialog = m_center->helpDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Velmora CAD — Help"));
    QCOMPARE(dialog->size(), QSize(1020, 700));
    QCOMPARE(dialog->findChild<QPushButton *>("helpCloseButton")->text(), QStringLiteral("Close"));
    QCOMPARE(tree()->headerItem()->text(0), QStringLiteral("Help topics"));

    QCOMPARE(tree()->topLevelItemCount(), 5);
    // Topics per stage, 11 in all; the third stage has the four that the next test looks for as
    // links.
    const QList<int> topics = {2, 2, 4, 2, 1};
    for (int stage = 0; stage < 5; ++stage) {
        const QTreeWidgetItem *item = tree()->topLevelItem(stage);
        // Positions count from 0 but ids from 1, so position 0 is "stage:1".
        QCOMPARE(item->data(0, Qt::UserRole).toString(), QStringLiteral("stage:%1").arg(stage + 1));
        QCOMPARE(item->childCount(), topics[stage]);
    }
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("2. Preparing images"));
    // No topic asked for: the first topic, with its article.
    QCOMPARE(currentId(), QStringLiteral("project"));
    QVERIFY(article()->toPlainText().startsWith(QStringLiteral("Create and save a project")));
}

void TestHelpHelpCentre::stageShowsLinksThatSelectItsTopics() {
    m_center->open(QStringLiteral("stage:3"));
    QCOMPARE(currentId(), QStringLiteral("stage:3"));
    const QString html = article()->toHtml();
    for (const QString &id : QStringList{"calibration", "sync-points", "sync-via", "photo-fit"}) {
        QVERIFY2(html.contains(QStringLiteral("href=\"#%1\"").arg(id)), qPrintable(id));
    }
    QVERIFY(article()->toPlainText().contains(QStringLiteral("Align CAD by VIAs")));

    // Sends the signal a click would send; the selection and the article are updated before it
    // returns.
    emit article()->anchorClicked(QUrl(QStringLiteral("#sync-via")));
    QCOMPARE(currentId(), QStringLiteral("sync-via"));
    QVERIFY(article()->toPlainText().startsWith(QStringLiteral("Align CAD by VIAs")));

    // A link to a topic no item has falls back to the first topic.
    emit article()->anchorClicked(QUrl(QStringLiteral("#nothing-here")));
    QCOMPARE(currentId(), QStringLiteral("project"));
}

void TestHelpHelpCentre::openMovesAnOpenDialogToTheTopic() {
    m_center->open(QStringLiteral("calibration"));
    QDialog *dialog = m_center->helpDialog();
    m_center->open(QStringLiteral("crop"));
    // The same pointer shows that the open dialog is reused and no second one is created.
    QCOMPARE(m_center->helpDialog(), dialog);
    QCOMPARE(currentId(), QStringLiteral("crop"));
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("Start point and Crop"));
    // An empty id only raises the dialog.
    m_center->open(QString());
    QCOMPARE(currentId(), QStringLiteral("crop"));
}

void TestHelpHelpCentre::languageSwitchKeepsTheSelection() {
    m_center->open(QStringLiteral("sync-via"));
    m_center->setLanguage(1);
    // The selection is compared by the id stored in the item, which is the same in both languages,
    // while the visible text changes.
    QCOMPARE(currentId(), QStringLiteral("sync-via"));
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("Совместить CAD по VIA"));
    QVERIFY(article()->toPlainText().startsWith(QStringLiteral("Совместить CAD по VIA")));
    QCOMPARE(m_center->helpDialog()->windowTitle(), QStringLiteral("Velmora CAD — Справка"));
    QCOMPARE(tree()->headerItem()->text(0), QStringLiteral("Разделы справки"));

    // Repeats the check in the other direction with a stage selected, since stages and topics are
    // different kinds of item.
    Help::Center::selectTopic(tree(), QStringLiteral("stage:4"));
    m_center->setLanguage(0);
    QCOMPARE(currentId(), QStringLiteral("stage:4"));
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("4. Reconstructing the board"));
}

void TestHelpHelpCentre::unknownTopicShowsHelpUnavailable_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << 0 << QStringLiteral("Help unavailable")
                             << QStringLiteral("This topic is missing from this build.");
    QTest::newRow("russian") << 1 << QStringLiteral("Справка недоступна")
                             << QStringLiteral("Раздел не найден в этой сборке.");
}

void TestHelpHelpCentre::unknownTopicShowsHelpUnavailable() {
    QFETCH(int, language);
    QFETCH(QString, heading);
    QFETCH(QString, text);
    // For an unknown id loadTopic() returns a small Markdown page in place of an empty string, so
    // there is text to show.
    QCOMPARE(Help::Center::loadTopic(QStringLiteral("no-such-topic"), language),
             QStringLiteral("# ") + heading + QStringLiteral("\n\n") + text);

    // Shown as Markdown: a heading over the sentence.
    QTextBrowser browser;
    // A tree without items has no current item, so this also covers showing an article when
    // nothing is selected.
    QTreeWidget empty;
    Help::Center::showSelectedTopic(&empty, &browser, language);
    // The blank line in the Markdown only separates two blocks, and toPlainText() puts a single
    // line break between them.
    QCOMPARE(browser.toPlainText(), heading + QStringLiteral("\n") + text);
    QVERIFY(browser.toHtml().contains(QStringLiteral("<h1")));
}

// Each topic has its article in both languages, headed by its title, with links only to other topics.
void TestHelpHelpCentre::everyArticleExistsInBothLanguages() {
    // All ids are gathered first, because an article may link to a topic that comes later in the
    // list.
    QStringList ids;
    for (const Help::Topic &topic : Help::helpTopics()) {
        ids.append(topic.id);
    }
    // Captures the target of a Markdown link: "[Crop](#crop)" gives "#crop".
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)]*)\\)"));
    for (const Help::Topic &topic : Help::helpTopics()) {
        for (int language : {0, 1}) {
            const QString text = Help::Center::loadTopic(topic.id, language);
            const QString title = language == 1 ? topic.russianTitle : topic.englishTitle;
            // The line break after the title rejects a heading that merely begins with it.
            QVERIFY2(text.startsWith(QStringLiteral("# ") + title + QLatin1Char('\n')), qPrintable(topic.id));
            // The replacement page for a missing topic is well under a hundred characters, so this
            // length calls for a real article.
            QVERIFY2(text.size() > 1000, qPrintable(topic.id));
            QRegularExpressionMatchIterator it = link.globalMatch(text);
            while (it.hasNext()) {
                const QString target = it.next().captured(1);
                // Only topic ids are in the list, so a link to a stage such as "#stage:3" fails
                // here.
                QVERIFY2(target.startsWith(QLatin1Char('#')) && ids.contains(target.mid(1)), qPrintable(target));
            }
        }
    }
}

// Generates main() with an application object; the class's moc output follows because it is
// declared in this source.
QTEST_MAIN(TestHelpHelpCentre)
#include "test_help_helpcentre.moc"
