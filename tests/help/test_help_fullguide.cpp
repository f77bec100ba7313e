/*
 * Checks the user guide at three levels: the raw HTML pages in the resources, the sections parsed
 * from them, and the dialog that shows those sections in a tree beside an article. The same 64
 * section ids must appear in the same order in both languages, and the other tests lean on that
 * order and on the numbers in the titles. Dialog tests drive the search field, the links and the
 * language switch directly, then read the tree, the status line and the article at once, so the
 * dialog has to react synchronously. Parsed sections are requested by language number, raw pages
 * by language code.
 */
#include "fullguidedialog.h"
#include "helpresources.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

// The user guide: the two pages, the sections the dialog reads from them, search, links and the language switch.
class TestHelpFullGuide : public QObject {
    Q_OBJECT

private slots:
    void bothPagesHoldTheSameSectionsInStageOrder_data();
    void bothPagesHoldTheSameSectionsInStageOrder();
    void linksNameExistingSectionsAndNothingLoadsFromOutside_data();
    void linksNameExistingSectionsAndNothingLoadsFromOutside();
    void detailsBecomePlainBlocks();
    void searchFoldsCaseAndYoAndNeedsEveryWord();
    void searchKeepsTheSelectionWhileItMatches();
    void stageFiveListsItsSeventeenSections();
    void linkSelectsSectionAndClearsSearch();
    void languageSwitchKeepsSectionAndClearsSearch();
    void parseSkipsSectionsWithoutHeading();

private:
    static QString page(const QString &language);
    static QStringList visibleSectionIds(const QTreeWidget *tree);
};

// Registers the resources first, since the ":/help" path cannot be opened before they are
// available. A page that cannot be opened gives an empty string, which the caller has to check
// for.
QString TestHelpFullGuide::page(const QString &language) {
    Help::ensureHelpResources();
    QFile file(QStringLiteral(":/help/site/guide-%1.html").arg(language));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Walks stages and their sections and returns the section ids in tree order, without the stage
// ids. It does not look at hidden flags, so it reflects a search only because the dialog takes
// non-matching items out of the tree.
QStringList TestHelpFullGuide::visibleSectionIds(const QTreeWidget *tree) {
    QStringList ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *stage = tree->topLevelItem(i);
        for (int j = 0; j < stage->childCount(); ++j) {
            ids.append(stage->child(j)->data(0, Qt::UserRole).toString());
        }
    }
    return ids;
}

void TestHelpFullGuide::bothPagesHoldTheSameSectionsInStageOrder_data() {
    QTest::addColumn<int>("language");
    // Nine labels, matched by position with the nine id lists in the test; only the labels differ
    // between languages.
    QTest::addColumn<QStringList>("stages");
    QTest::newRow("english") << 0
                             << QStringList{"01 · Getting started",
                                            "02 · Preparing photographs",
                                            "03 · Calibration and alignment",
                                            "04 · New photo under existing CAD",
                                            "05 · CAD and electrical objects",
                                            "06 · Board outline and mechanics",
                                            "07 · Fabrication layers and manufacturing",
                                            "08 · Troubleshooting",
                                            "09 · Practice and reference"};
    QTest::newRow("russian") << 1
                             << QStringList{"01 · Начало работы",
                                            "02 · Подготовка фотографий",
                                            "03 · Калибровка и совмещение",
                                            "04 · Новое фото под готовым CAD",
                                            "05 · CAD и электрические объекты",
                                            "06 · Контур платы и механика",
                                            "07 · Технические слои и производство",
                                            "08 · Решение затруднений",
                                            "09 · Практика и справочные материалы"};
}

void TestHelpFullGuide::bothPagesHoldTheSameSectionsInStageOrder() {
    QFETCH(int, language);
    QFETCH(QStringList, stages);
    // The lists hold 5, 5, 5, 5, 17, 8, 8, 3 and 8 ids, 64 in all. Adding or moving a section also
    // affects the numbering below, the fixed index 53 in detailsBecomePlainBlocks() and the title
    // numbers quoted in the dialog tests.
    const QList<QStringList> expected = {
        {"route", "workspace", "new-project", "saving", "recovery"},
        {"photo-quality", "import", "working-copy", "crop", "orientation"},
        {"calibrate", "calibrate-y", "master", "synchronize", "via-alignment"},
        {"photo-replace", "photo-shift", "photo-rotate", "photo-fit", "canvas-vs-outline"},
        {"cad-layer", "views", "measure", "trace", "trace-edit", "copper", "copper-practice", "copper-void",
         "copper-check", "pads", "footprints", "via-place", "via-stack", "via-pattern", "loupe", "connectivity",
         "selection"},
        {"outline", "outline-size", "outline-points", "cutout", "notch", "polygon-cutout", "npth",
         "outline-dimensions"},
        {"silkscreen", "silk-mask", "mask-paste", "preflight", "export", "file-set", "external-viewer", "handoff"},
        {"troubleshooting", "messages", "performance"},
        {"shortcuts", "practice", "acceptance", "glossary", "scope", "original-removal", "via-field", "ostrel-support"},
    };
    const QList<Help::GuideSection> &sections = Help::guideSections(language);
    // Has to come before the loop, which indexes sections by a running position without a bounds
    // check.
    QCOMPARE(sections.size(), 64);
    // Position in the flat section list, carried on across the stages.
    int at = 0;
    for (int stage = 0; stage < expected.size(); ++stage) {
        for (const QString &id : expected[stage]) {
            const Help::GuideSection &section = sections[at];
            QCOMPARE(section.id, id);
            QCOMPARE(section.stageLabel, stages[stage]);
            // Titles are numbered 1. to 61.; the copper sections are 26., 26.1., 26.2. and 26.3.
            QString number = QString::number(at < 26 ? at + 1 : at - 2);
            // Three sub-numbered titles use up positions without using up whole numbers. Position
            // 25 is 26., positions 26 to 28 are 26.1. to 26.3., position 29 is 27. again by the at
            // - 2 rule, and the last position, 63, is 61.
            if (at >= 26 && at <= 28) {
                number = QStringLiteral("26.%1").arg(at - 25);
            }
            // The dot and space end the number, so an expected "2" does not accept "26." and "26"
            // does not accept "26.1.".
            QVERIFY2(section.title.startsWith(number + QStringLiteral(". ")), qPrintable(section.title));
            QVERIFY2(!section.searchText.isEmpty(), qPrintable(id));
            ++at;
        }
    }
}

void TestHelpFullGuide::linksNameExistingSectionsAndNothingLoadsFromOutside_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << QStringLiteral("en");
    QTest::newRow("russian") << QStringLiteral("ru");
}

void TestHelpFullGuide::linksNameExistingSectionsAndNothingLoadsFromOutside() {
    QFETCH(QString, language);
    // Works on the page as stored, before parsing, because the dialog's parser could drop or
    // rewrite the markup of interest.
    const QString html = page(language);
    QVERIFY(!html.isEmpty());
    // A set, so a repeated id counts once and the size below is the number of distinct ids. It
    // must be complete before the links are checked, as a link may point forward.
    QSet<QString> ids;
    static const QRegularExpression section(QStringLiteral("<section class=\"article\" id=\"([^\"]+)\""));
    for (QRegularExpressionMatchIterator it = section.globalMatch(html); it.hasNext();) {
        ids.insert(it.next().captured(1));
    }
    QCOMPARE(ids.size(), 64);
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (QRegularExpressionMatchIterator it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        // Only links within the page pass. A bare "#" fails too, because the empty id left after
        // it is not in the set.
        QVERIFY2(target.startsWith(QLatin1Char('#')) && ids.contains(target.mid(1)), qPrintable(target));
        ++links;
    }
    // Without this the loop above would also pass on a page where the pattern matched nothing.
    QVERIFY(links > 64);
    // A complete page of its own: style and script inline, no fonts, pictures or scripts fetched.
    for (const QString &outside : {QStringLiteral("src="), QStringLiteral("<link"), QStringLiteral("@import"),
                                   QStringLiteral("url("), QStringLiteral("http:"), QStringLiteral("https:")}) {
        // This is a plain text search over the whole page, so even a sentence that merely mentions
        // "https:" fails.
        QVERIFY2(!html.contains(outside), qPrintable(outside));
    }
    QVERIFY(html.contains(QStringLiteral("<style>")) && html.contains(QStringLiteral("<script>")));
}

// Qt's rich text supports only a subset of HTML, and details and summary are not in it. The parsed
// article must have them replaced: the six foldable blocks of the troubleshooting section come out
// as six h3 headings and six div blocks.
void TestHelpFullGuide::detailsBecomePlainBlocks() {
    for (int language : {0, 1}) {
        for (const Help::GuideSection &section : Help::guideSections(language)) {
            QVERIFY(!section.articleHtml.contains(QStringLiteral("<details")));
            QVERIFY(!section.articleHtml.contains(QStringLiteral("<summary>")));
        }
        // Position 53 follows from the stage sizes: 20 sections in the first four stages, then 17,
        // 8 and 8. Keeping a reference to the element relies on guideSections() returning a list
        // that outlives this statement.
        const Help::GuideSection &problems = Help::guideSections(language).at(53);
        QCOMPARE(problems.id, QStringLiteral("troubleshooting"));
        QCOMPARE(problems.articleHtml.count(QStringLiteral("<h3>")), 6);
        QCOMPARE(problems.articleHtml.count(QStringLiteral("<div>")), 6);
    }
}

void TestHelpFullGuide::searchFoldsCaseAndYoAndNeedsEveryWord() {
    Help::FullGuideDialog dialog(nullptr);
    dialog.setLanguage(0);
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("fullHelpSearch"));
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("fullHelpTree"));
    auto *status = dialog.findChild<QLabel *>(QStringLiteral("fullHelpStatus"));
    // With no search text, every section is listed.
    QCOMPARE(status->text(), QStringLiteral("Topics: 64 of 64"));

    // setText() emits textChanged() before it returns, so the tree can be read on the next line.
    search->setText(QStringLiteral("VIA"));
    const QStringList upper = visibleSectionIds(tree);
    search->setText(QStringLiteral("via"));
    QCOMPARE(visibleSectionIds(tree), upper);
    // Rules out a filter that keeps nearly nothing or lets everything through; either could
    // satisfy the comparison above.
    QVERIFY(upper.size() > 10 && upper.size() < 64);

    search->setText(QStringLiteral("via outline"));
    const QStringList both = visibleSectionIds(tree);
    QVERIFY(!both.isEmpty());
    // Goes through all sections, so both a wrongly hidden and a wrongly listed one fail.
    // contains() is case-sensitive here, which means searchText must already be in lower case.
    for (const Help::GuideSection &section : Help::guideSections(0)) {
        const bool expected = section.searchText.contains(QStringLiteral("via")) &&
                              section.searchText.contains(QStringLiteral("outline"));
        QCOMPARE(both.contains(section.id), expected);
    }
    QCOMPARE(status->text(), QStringLiteral("Topics: %1 of 64").arg(both.size()));

    dialog.setLanguage(1);
    search->setText(QStringLiteral("жёлт"));
    const QStringList withYo = visibleSectionIds(tree);
    search->setText(QStringLiteral("желт"));
    // Two empty results would also be equal, so a match is required first.
    QVERIFY(!withYo.isEmpty());
    QCOMPARE(visibleSectionIds(tree), withYo);
    // A word written with "е" in the guide is found by a query with "ё".
    search->setText(QStringLiteral("отмечённых"));
    QVERIFY(visibleSectionIds(tree).contains(QStringLiteral("via-field")));
    QCOMPARE(status->text(), QStringLiteral("Найдено разделов: %1 из 64").arg(visibleSectionIds(tree).size()));

    search->setText(QStringLiteral("zzzz-nothing"));
    // Stages left without a matching section disappear as well, rather than staying as empty
    // branches.
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("Найдено разделов: 0 из 64"));
    auto *article = dialog.findChild<QTextBrowser *>(QStringLiteral("fullHelpArticle"));
    QVERIFY(article->toPlainText().startsWith(QStringLiteral("Совпадений нет")));
}

void TestHelpFullGuide::searchKeepsTheSelectionWhileItMatches() {
    Help::FullGuideDialog dialog(nullptr);
    dialog.setLanguage(0);
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("fullHelpSearch"));
    dialog.showSection(QStringLiteral("npth"));
    // The selected section contains this word, so filtering the tree must not move the selection.
    search->setText(QStringLiteral("drill"));
    QCOMPARE(dialog.currentId(), QStringLiteral("npth"));
    // The section no longer matches: the first stage becomes current with its list of sections.
    search->setText(QStringLiteral("glare"));
    QVERIFY(dialog.currentId().startsWith(QStringLiteral("stage:")));
    auto *article = dialog.findChild<QTextBrowser *>(QStringLiteral("fullHelpArticle"));
    // A stage has no article of its own; its page is made of links to its sections.
    QVERIFY(article->toHtml().contains(QStringLiteral("href=\"#")));
}

void TestHelpFullGuide::stageFiveListsItsSeventeenSections() {
    Help::FullGuideDialog dialog(nullptr);
    dialog.setLanguage(0);
    // Stage ids carry the two digits that begin the stage label, so "stage:5" would not be the
    // same id.
    dialog.showSection(QStringLiteral("stage:05"));
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("fullHelpTree"));
    QCOMPARE(dialog.currentId(), QStringLiteral("stage:05"));
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("05 · CAD and electrical objects"));
    QCOMPARE(tree->currentItem()->childCount(), 17);
    auto *article = dialog.findChild<QTextBrowser *>(QStringLiteral("fullHelpArticle"));
    // Counts in the HTML that QTextBrowser writes back out, one link for each child of the stage.
    QCOMPARE(article->toHtml().count(QStringLiteral("<a href=\"#")), 17);
    QVERIFY(article->toPlainText().startsWith(QStringLiteral("05 · CAD and electrical objects")));
    // An empty id is the guide's start.
    dialog.showSection(QString());
    QCOMPARE(dialog.currentId(), QStringLiteral("route"));
}

void TestHelpFullGuide::linkSelectsSectionAndClearsSearch() {
    Help::FullGuideDialog dialog(nullptr);
    dialog.setLanguage(0);
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("fullHelpSearch"));
    auto *article = dialog.findChild<QTextBrowser *>(QStringLiteral("fullHelpArticle"));
    search->setText(QStringLiteral("glossary"));
    // Emitting the signal stands in for a mouse click and runs the connected slot before
    // returning.
    emit article->anchorClicked(QUrl(QStringLiteral("#npth")));
    // The target may have been filtered out of the tree, so the search has to be cleared for the
    // section to be selectable.
    QVERIFY(search->text().isEmpty());
    QCOMPARE(dialog.currentId(), QStringLiteral("npth"));
    // The section is at position 43, and from position 29 on the title number is the position less
    // 2.
    QVERIFY(article->toPlainText().startsWith(QStringLiteral("41. Non-plated holes (NPTH)")));
    // A link without a fragment does nothing.
    emit article->anchorClicked(QUrl(QStringLiteral("guide.html")));
    QCOMPARE(dialog.currentId(), QStringLiteral("npth"));
}

void TestHelpFullGuide::languageSwitchKeepsSectionAndClearsSearch() {
    Help::FullGuideDialog dialog(nullptr);
    dialog.setLanguage(0);
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("fullHelpSearch"));
    auto *article = dialog.findChild<QTextBrowser *>(QStringLiteral("fullHelpArticle"));
    dialog.showSection(QStringLiteral("via-stack"));
    search->setText(QStringLiteral("barrel"));
    // Confirms that the search word matches this section, so that what follows tests the language
    // switch and not the filter.
    QCOMPARE(dialog.currentId(), QStringLiteral("via-stack"));
    dialog.setLanguage(1);
    // A word typed in one language would rarely match the other guide and could filter the kept
    // section away.
    QVERIFY(search->text().isEmpty());
    QCOMPARE(dialog.currentId(), QStringLiteral("via-stack"));
    QVERIFY(article->toPlainText().startsWith(QStringLiteral("30. Слои сквозной VIA")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Velmora CAD — Полное руководство"));
    QCOMPARE(search->placeholderText(), QStringLiteral("Поиск по всем разделам: VIA, Crop, выемка…"));
    // Switching back has to restore title and article too, with the same section still selected.
    dialog.setLanguage(0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Velmora CAD — Full user guide"));
    QVERIFY(article->toPlainText().startsWith(QStringLiteral("30. The layers of a through VIA")));
}

void TestHelpFullGuide::parseSkipsSectionsWithoutHeading() {
    // A file that cannot be opened gives an empty list.
    QVERIFY(Help::FullGuideDialog::parseGuide(QStringLiteral(":/help/site/no-such-guide.html")).isEmpty());
    // Deletes the directory and the page in it when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second section has no heading and is left out.
    file.write("<section class=\"article\" id=\"a\" data-stage=\"01 · One\"><h2>A &amp; B</h2><p>Text</p></section>"
               "<section class=\"article\" id=\"b\" data-stage=\"01 · One\"><p>No heading</p></section>");
    // Writes the buffered bytes to disk; parseGuide() opens the path on its own and might
    // otherwise read an incomplete page.
    file.close();
    const QList<Help::GuideSection> sections = Help::FullGuideDialog::parseGuide(path);
    QCOMPARE(sections.size(), 1);
    // The title is plain text: the tags are gone and the &amp; entity has become a single
    // character.
    QCOMPARE(sections[0].title, QStringLiteral("A & B"));
    // Taken from the data-stage attribute. The middle dot also shows that the file is read as
    // UTF-8.
    QCOMPARE(sections[0].stageLabel, QStringLiteral("01 · One"));
}

// Generates main(); the moc output of the class above has to be compiled into this same source.
QTEST_MAIN(TestHelpFullGuide)
#include "test_help_fullguide.moc"
