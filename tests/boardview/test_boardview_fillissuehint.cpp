/*
 * Checks how a message about a copper fill is turned into advice and, for some messages, an
 * explaining line before the reason. The first two tests are tables of a message and the expected
 * Russian text. The last one sends the same functions' results through the translation catalogue
 * and looks for leftover Cyrillic, so a new or reworded hint needs its English entry too.
 */
#include "applicationmenutranslator.h"
#include "fillissuehint.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"

#include <QtTest>

class TestBoardviewFillIssueHint : public QObject {
    Q_OBJECT

private slots:
    void hintByFirstKnownPhrase_data();
    void hintByFirstKnownPhrase();
    void reasonPrefix_data();
    void reasonPrefix();
    void hintsHaveEnglishText();
};

void TestBoardviewFillIssueHint::hintByFirstKnownPhrase_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hintStart");
    QTest::newRow("missing contact") << "Missing contact: via:v1"
                                     << "В «Контакты и зазоры» уберите";
    // Only the opening words of a hint are given, enough to tell the hints apart, so their later
    // wording can change without touching these rows.
    QTest::newRow("point-only") << "Point-only area contact: a / b"
                                << "Сделайте перекрытие";
    QTest::newRow("no area contact") << "Нет контакта между областями / No area contact: a"
                                     << "Проверьте стык";
    QTest::newRow("no geometric contact") << "No geometric contact: trace:t1"
                                          << "Покажите выбранную";
    QTest::newRow("clearances") << "Copper clearances erase the area: a"
                                << "Проверьте размеры области";
    QTest::newRow("islands") << "Copper area is split into disconnected islands: a"
                             << "Исправьте узкий перешеек";
    // Shares its hint with the row above, although the two messages have no phrase in common.
    QTest::newRow("splits") << "GND: a via splits a copper area"
                            << "Исправьте узкий перешеек";
    // The first row of the table that the message contains wins, not the first phrase in the message.
    QTest::newRow("two phrases") << "No geometric contact: x; Missing contact: y"
                                 << "В «Контакты и зазоры» уберите";
    QTest::newRow("case-sensitive") << "missing contact: via:v1"
                                    << "Откройте объект в CAD";
    QTest::newRow("anything else") << "Copper refill failed."
                                   << "Откройте объект в CAD";
    QTest::newRow("empty") << ""
                           << "Откройте объект в CAD";
}

void TestBoardviewFillIssueHint::hintByFirstKnownPhrase() {
    QFETCH(QString, message);
    QFETCH(QString, hintStart);
    // On failure the whole hint is printed, since a failed startsWith() alone would not show which
    // one was chosen.
    QVERIFY2(PcbBoardView::fillIssueHint(message).startsWith(hintStart),
             qPrintable(PcbBoardView::fillIssueHint(message)));
}

void TestBoardviewFillIssueHint::reasonPrefix_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("prefix");
    // Both lines end in a line break, so the reason can be appended directly and starts on a line
    // of its own.
    const QString erased = "Зазоры полностью вырезали область. Её медь не показана как готовая заливка.\n";
    const QString islands = "Заливка разделилась на несвязанные части.\n";
    QTest::newRow("erased") << "Copper clearances erase the area: a" << erased;
    // The islands phrase stands first in this message and still loses: the order of the checks
    // decides, not the position in the text.
    QTest::newRow("erased wins over islands") << "disconnected islands; Copper clearances erase the area: a" << erased;
    QTest::newRow("islands") << "Copper area is split into disconnected islands: a" << islands;
    QTest::newRow("splits has no prefix") << "a via splits a copper area" << QString();
    QTest::newRow("other") << "Missing contact: x" << QString();
}

void TestBoardviewFillIssueHint::reasonPrefix() {
    QFETCH(QString, message);
    QFETCH(QString, prefix);
    // Compared in full, so a lost line break or a prefix on an unrelated message fails.
    QCOMPARE(PcbBoardView::fillIssueReasonPrefix(message), prefix);
}

// Every hint and explaining line exists in English too, so that the English interface shows no Russian.
void TestBoardviewFillIssueHint::hintsHaveEnglishText() {
    // One message for each phrase tested above. The last entry contains none of them and stands
    // for the general hint.
    const QStringList messages{"Missing contact:",
                               "Point-only area contact:",
                               "No area contact:",
                               "No geometric contact:",
                               "Copper clearances erase the area:",
                               "disconnected islands",
                               "splits a copper area",
                               "other"};
    // Matches one character from U+0400 to U+04FF, the basic Cyrillic block, so a single
    // untranslated word is enough to fail.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const QString &message : messages) {
        const QString hint = Localization::translateText(PcbBoardView::fillIssueHint(message), kLanguageEnglish);
        QVERIFY2(!hint.contains(cyrillic), qPrintable(hint));
        // The final line break is cut off before the lookup, so the text is looked up without it.
        const QString prefix = PcbBoardView::fillIssueReasonPrefix(message).trimmed();
        QVERIFY2(!Localization::translateText(prefix, kLanguageEnglish).contains(cyrillic), qPrintable(prefix));
    }
}

// Only texts are handled, so the test runs without a GUI application, unlike the canvas and panel
// tests.
QTEST_GUILESS_MAIN(TestBoardviewFillIssueHint)
#include "test_boardview_fillissuehint.moc"
