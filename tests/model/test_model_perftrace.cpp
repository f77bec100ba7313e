/*
 * Runs PerfTrace in child processes and checks what each leaves on standard error and in a log
 * file. A test passes the variable values to runWith, which starts this same executable with
 * --perf-child; main sends that process to runChild instead of the test runner. The child's output
 * comes back as a ChildResult, which the test compares with the lines it expects. Cases share no
 * state, since each child gets its own environment and log path.
 */
#include "perftrace.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The switches are read once per process, so each case runs this executable again as a child with its own
// environment. The child runs three scopes: one under threshold 0, one that cannot reach 1e9 ms, and one
// after changing the variables (which must have no effect).
static int runChild() {
    { PerfTrace trace("layer.switch", 0.0); }
    { PerfTrace trace("canvas.paint.slow", 1e9); }
    qputenv("VELMORA_PERF", "0");
    qunsetenv("VELMORA_PERF_LOG");
    { PerfTrace trace("cad.move.commit", 0.0); }
    return 0;
}

class TestModelPerfTrace : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void logInMissingFolder();

private:
    // logExists is kept apart from log, since an empty file and a missing one both leave log
    // empty.
    struct ChildResult {
        QString console;
        QByteArray log;
        bool logExists = false;
    };
    ChildResult runWith(const QString &perf, const QString &logPath);
};

// A null string leaves the variable unset, while an empty one sets it to an empty value; the rows
// "off" and "empty" differ only in this. Both variables are removed first so that the settings of
// the calling shell cannot leak in.
TestModelPerfTrace::ChildResult TestModelPerfTrace::runWith(const QString &perf, const QString &logPath) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELMORA_PERF"));
    env.remove(QStringLiteral("VELMORA_PERF_LOG"));
    if (!perf.isNull())
        env.insert(QStringLiteral("VELMORA_PERF"), perf);
    if (!logPath.isNull())
        env.insert(QStringLiteral("VELMORA_PERF_LOG"), logPath);
    // With the bare message as pattern, no prefix stands before the text, and lines() can anchor
    // its expression at the line start.
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--perf-child")});
    // Also false when the child could not be started, so the results below come from a process
    // that has ended.
    if (!child.waitForFinished(30000))
        qFatal("perf child did not finish");
    ChildResult result;
    result.console = QString::fromUtf8(child.readAllStandardError());
    if (!logPath.isEmpty()) {
        QFile file(logPath);
        result.logExists = file.exists();
        if (file.open(QIODevice::ReadOnly))
            result.log = file.readAll();
    }
    return result;
}

void TestModelPerfTrace::lines_data() {
    QTest::addColumn<QString>("perf");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<bool>("expectConsole");
    QTest::newRow("off") << QString() << false << false;
    QTest::newRow("zero") << "0" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("text") << "yes" << false << false;
    QTest::newRow("console only") << "1" << false << true;
    QTest::newRow("log only") << QString() << true << false;
    QTest::newRow("both") << "2" << true << true;
}

void TestModelPerfTrace::lines() {
    QFETCH(QString, perf);
    QFETCH(bool, withLog);
    QFETCH(bool, expectConsole);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = withLog ? dir.filePath(QStringLiteral("perf.log")) : QString();
    const ChildResult result = runWith(perf, logPath);

    // Multiline mode lets ^ and $ match at each line, so the trace line is found among other
    // console output.
    const QRegularExpression consoleLine(QStringLiteral("^\\[CAD PERF\\] layer\\.switch [0-9.e+-]+ ms$"),
                                         QRegularExpression::MultilineOption);
    QCOMPARE(consoleLine.match(result.console).hasMatch(), expectConsole);
    QVERIFY(!result.console.contains(QStringLiteral("canvas.paint.slow")));
    QVERIFY(!result.console.contains(QStringLiteral("cad.move.commit")) || expectConsole);

    if (!withLog) {
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        return;
    }
    QVERIFY(result.logExists);
    // layer.switch and cad.move.commit give one line each; canvas.paint.slow stays under its
    // threshold and adds none.
    const QStringList lines = QString::fromUtf8(result.log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The variables were changed before the third scope; the switches were already fixed.
    QCOMPARE(lines.size(), 2);
    const QRegularExpression logLine(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z,(layer\\.switch|cad\\.move\\.commit),\\d+\\.\\d{3}$"));
    for (const QString &line : lines)
        QVERIFY2(logLine.match(line).hasMatch(), qPrintable(line));
    QVERIFY(result.log.endsWith('\n'));
}

// A log that cannot be opened must not stop the console line, and the missing folder is not
// created for it.
void TestModelPerfTrace::logInMissingFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("missing/perf.log"));
    const ChildResult result = runWith(QStringLiteral("1"), logPath);
    QVERIFY(!result.logExists);
    QVERIFY(result.console.contains(QStringLiteral("[CAD PERF] layer.switch ")));
}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Checked before qExec, which would take --perf-child for one of its own options and refuse
    // it.
    if (argc > 1 && qstrcmp(argv[1], "--perf-child") == 0)
        return runChild();
    TestModelPerfTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_model_perftrace.moc"
