/*
 * Exercises the recent projects list against a real settings file in a temporary folder. Before
 * each test function and each data row, init() makes a new folder, so no entry carries over from
 * one test to the next. The tests pass raw paths to RecentProjects and compare list() with the
 * output of normalizePath(), so an error in normalizePath() itself shows up only in its own test.
 * The project files are never created: the list works on paths alone.
 */
#include "filepathcase.h"
#include "recentprojects.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestAppRecentProjects : public QObject {
    Q_OBJECT

private slots:
    void init();
    void normalizePath();
    void addPutsNewestFirstOnce();
    void letterCaseFollowsTheFileSystem();
    void capacity_data();
    void capacity();
    void blankPathChangesNothing();
    void removeAndClear();

private:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    // Replaced by init(); the old QTemporaryDir is destroyed then and takes its settings file with
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAppRecentProjects::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes QtTest pass over the test function that would follow.
    QVERIFY(m_dir->isValid());
}

void TestAppRecentProjects::normalizePath() {
    QCOMPARE(RecentProjects::normalizePath(QStringLiteral("   ")), QString());
    const QString expected = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("a/board.vlm")));
    // Neither a nor a/b exists on disk, so ".." must be resolved without looking at the file
    // system.
    QCOMPARE(RecentProjects::normalizePath(m_dir->filePath(QStringLiteral("a/b/../board.vlm"))), expected);
    QCOMPARE(RecentProjects::normalizePath(m_dir->path() + QStringLiteral("//a/./board.vlm")), expected);
}

void TestAppRecentProjects::addPutsNewestFirstOnce() {
    RecentProjects recent(settingsPath(), 10);
    const QString first = m_dir->filePath(QStringLiteral("one/Board.vlm"));
    const QString second = m_dir->filePath(QStringLiteral("two/board.vlm"));
    recent.add(first);
    recent.add(second);
    // The same file again, by a detour, moves to the front once.
    recent.add(m_dir->filePath(QStringLiteral("one/x/../Board.vlm")));
    QCOMPARE(recent.list(), QStringList({RecentProjects::normalizePath(first), RecentProjects::normalizePath(second)}));
    // Written at once.
    QCOMPARE(
        QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("projects/recentFiles")).toStringList(),
        recent.list());
}

void TestAppRecentProjects::letterCaseFollowsTheFileSystem() {
    RecentProjects recent(settingsPath(), 10);
    const QString lower = m_dir->filePath(QStringLiteral("one/board.vlm"));
    const QString upper = m_dir->filePath(QStringLiteral("one/BOARD.vlm"));
    recent.add(lower);
    recent.add(upper);
    if (filePathCaseSensitivity() == Qt::CaseInsensitive) {
        // One file in two spellings: one entry, in the newest spelling.
        QCOMPARE(recent.list(), QStringList({RecentProjects::normalizePath(upper)}));
    } else {
        // Two files: two entries, and removing one leaves the other.
        QCOMPARE(recent.list(),
                 QStringList({RecentProjects::normalizePath(upper), RecentProjects::normalizePath(lower)}));
        recent.remove(upper);
        QCOMPARE(recent.list(), QStringList({RecentProjects::normalizePath(lower)}));
    }
}

void TestAppRecentProjects::capacity_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kept");
    QTest::newRow("ten") << 10 << 10;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("one") << 1 << 1;
    // A capacity below 1 is raised to 1, so 0 and -5 both keep one entry.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
}

void TestAppRecentProjects::capacity() {
    QFETCH(int, requested);
    QFETCH(int, kept);
    RecentProjects recent(settingsPath(), requested);
    QCOMPARE(recent.capacity(), kept);
    // Adds one path more than fits. With kept = 2 these are p0, p1 and p2, and the list ends as
    // p2, p1.
    for (int i = 0; i <= kept; ++i) {
        recent.add(m_dir->filePath(QStringLiteral("p%1.vlm").arg(i)));
    }
    QCOMPARE(recent.list().size(), kept);
    // The oldest entry went.
    QCOMPARE(recent.list().first(),
             RecentProjects::normalizePath(m_dir->filePath(QStringLiteral("p%1.vlm").arg(kept))));
    QVERIFY(!recent.list().contains(RecentProjects::normalizePath(m_dir->filePath(QStringLiteral("p0.vlm")))));
}

void TestAppRecentProjects::blankPathChangesNothing() {
    RecentProjects recent(settingsPath(), 10);
    recent.add(m_dir->filePath(QStringLiteral("a.vlm")));
    // Spaces and a null string are both ignored, so the count stays at 1.
    recent.add(QStringLiteral("  "));
    recent.add(QString());
    QCOMPARE(recent.list().size(), 1);
}

void TestAppRecentProjects::removeAndClear() {
    RecentProjects recent(settingsPath(), 10);
    recent.add(m_dir->filePath(QStringLiteral("a.vlm")));
    recent.add(m_dir->filePath(QStringLiteral("b.vlm")));
    // The argument is normalized as well: sub/../a.vlm removes the entry a.vlm.
    recent.remove(m_dir->filePath(QStringLiteral("sub/../a.vlm")));
    QCOMPARE(recent.list(), QStringList({RecentProjects::normalizePath(m_dir->filePath(QStringLiteral("b.vlm")))}));
    recent.clear();
    QVERIFY(recent.list().isEmpty());
    // A new object on the same settings file is empty too, so clear() reached the store and not
    // just the list in memory.
    QVERIFY(RecentProjects(settingsPath(), 10).list().isEmpty());
}

QTEST_GUILESS_MAIN(TestAppRecentProjects)
#include "test_app_recentprojects.moc"
