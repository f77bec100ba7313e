/*
 * Pins the interface text table and the two functions beside it, uiText and languageCode. The
 * table is walked row by row for its size, id order, unique keys and non-empty texts, and single
 * ids are then looked up in English and Russian and compared with the exact wording. Qt Test calls
 * a slot whose name ends in _data first and runs the slot of the same name once for each row it
 * added, with QFETCH reading the columns.
 */
#include "uitextcatalog.h"

#include <QSet>
#include <QtTest>

class TestHelpUiTextCatalog : public QObject {
    Q_OBJECT

private slots:
    void tableShape();
    void catalogIds();
    void lookup_data();
    void lookup();
    void exactTexts_data();
    void exactTexts();
    void languageCodes();
};

void TestHelpUiTextCatalog::tableShape() {
    const auto rows = UiTextCatalog::rows();
    QCOMPARE(rows.size(), std::size_t(139));
    // Starting at -1 lets id 0 pass the strict comparison while a negative id fails. A repeated id
    // fails as well.
    int previous = -1;
    QSet<QByteArray> keys;
    for (const UiTextCatalog::Row &row : rows) {
        QVERIFY2(row.id > previous, qPrintable(QStringLiteral("id %1 out of order").arg(row.id)));
        previous = row.id;
        QVERIFY(QByteArray(row.key).startsWith("ui."));
        QVERIFY2(!keys.contains(row.key), row.key);
        keys.insert(row.key);
        // qstrlen returns 0 for a null pointer too, so a row without a text fails in the same way
        // as a row with an empty one.
        QVERIFY(qstrlen(row.english) > 0);
        QVERIFY(qstrlen(row.russian) > 0);
    }
    // The ids that are not used.
    for (int id : {14, 136, 137, 138}) {
        QVERIFY(!UiTextCatalog::find(id));
    }
}

void TestHelpUiTextCatalog::catalogIds() {
    // Ids run from 0 to 142 with four left out, so 143 - 4 = 139 remain. Ids 0 to 13 and 15 to 135
    // take positions 0 to 134, which puts 139 at position 135.
    const QList<int> ids = Localization::catalogIds();
    QCOMPARE(ids.size(), 139);
    QCOMPARE(ids.mid(0, 3), QList<int>({0, 1, 2}));
    QCOMPARE(ids.mid(135), QList<int>({139, 140, 141, 142}));
}

void TestHelpUiTextCatalog::lookup_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file english") << 6 << 0 << QStringLiteral("File");
    // Code 1 selects Russian; the other codes tried here, 0, 2 and -1, fall back to English
    // instead of giving an empty text.
    QTest::newRow("any other code is english") << 6 << 2 << QStringLiteral("File");
    QTest::newRow("negative code is english") << 6 << -1 << QStringLiteral("File");
    QTest::newRow("file russian") << 6 << 1 << QStringLiteral("Файл");
    QTest::newRow("title russian") << 0 << 1 << QStringLiteral("Velmora Corvane");
    // An id without a row gives an empty text. QString compares null and empty as equal, so these
    // rows accept either.
    QTest::newRow("unknown negative id") << -1 << 0 << QString();
    QTest::newRow("unknown id past the end") << 143 << 1 << QString();
    QTest::newRow("retired id") << 14 << 0 << QString();
}

void TestHelpUiTextCatalog::lookup() {
    QFETCH(int, id);
    QFETCH(int, language);
    QFETCH(QString, expected);
    QCOMPARE(uiText(id, language), expected);
}

void TestHelpUiTextCatalog::exactTexts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // The wording is written out in full, so changing one of these texts in the table means
    // changing it here too. Signs such as ° and — also reveal a wrong source encoding.
    QTest::newRow("2") << 2 << QStringLiteral("Language: English. Click to switch to Russian.")
                       << QStringLiteral("Язык: английский. Нажмите для переключения на русский.");
    QTest::newRow("3") << 3 << QStringLiteral("Language: Russian. Click to switch to English.")
                       << QStringLiteral("Язык: русский. Нажмите для переключения на английский.");
    QTest::newRow("17") << 17 << QStringLiteral("Open Recent") << QStringLiteral("Недавние проекты");
    QTest::newRow("49 degree sign") << 49 << QStringLiteral("Rotate canvas 90 degrees clockwise")
                                    << QStringLiteral("Повернуть канву на 90° по часовой");
    QTest::newRow("57 dash") << 57 << QStringLiteral("FREE - follow cursor")
                             << QStringLiteral("FREE — свободно за курсором");
    QTest::newRow("86") << 86 << QStringLiteral("Pause trace (keep unfinished)")
                        << QStringLiteral("Приостановить дорожку (оставить незавершённой)");
    QTest::newRow("93") << 93 << QStringLiteral("Analyze TOP components")
                        << QStringLiteral("Распознать компоненты TOP");
    QTest::newRow("97") << 97 << QStringLiteral("Components and Footprints")
                        << QStringLiteral("Компоненты и посадочные места");
    QTest::newRow("135 guillemets")
        << 135
        << QStringLiteral(
               "Position fixed. Rotate or mirror if needed, then Accept; Cancel leaves the project unchanged.")
        << QStringLiteral("Позиция зафиксирована. При необходимости поверните или отразите, затем нажмите «Принять»; "
                          "«Отмена» не изменит проект.");
    QTest::newRow("142") << 142 << QStringLiteral("Measure") << QStringLiteral("Измерить");
}

void TestHelpUiTextCatalog::exactTexts() {
    QFETCH(int, id);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QCOMPARE(uiText(id, 0), english);
    QCOMPARE(uiText(id, 1), russian);
}

void TestHelpUiTextCatalog::languageCodes() {
    QCOMPARE(languageCode(0), QStringLiteral("en"));
    QCOMPARE(languageCode(1), QStringLiteral("ru"));
    QCOMPARE(languageCode(7), QStringLiteral("en"));
}

QTEST_GUILESS_MAIN(TestHelpUiTextCatalog)
#include "test_help_uitextcatalog.moc"
