// Reads each hostile project file shape of the tests (about 5 MB each), and the real board compacted, and saves
// what opens: the time and peak memory of each, and the size of the saved file against the file read.
// Usage: bench_model_hostilefiles [folder]
// Each file is read and saved in a child process of its own, so that each peak is its own.

#include "benchsupport.h"
#include "hostileprojectfiles.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The field is given with its colon and matched as a prefix; what follows is trimmed and cut at
// the first space, so "VmHWM:   5120 kB" gives 5120. The result is -1 when the status file cannot
// be opened or has no such line.
qint64 statusKilobytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// In the child: "read_ms read_peak_kb [write_ms saved_bytes write_peak_kb]" on one line, or the refusal.
int readAndSave(const QString &path) {
    // The resident size before the project exists is the baseline of both peaks: a start of 20480
    // kB and a high-water mark of 71680 kB give 51200 kB.
    const qint64 startKb = statusKilobytes("VmRSS:");
    resetPeakMemory();
    CADProject project;
    QString error;
    QElapsedTimer timer;
    timer.start();
    const bool opened = readProjectFile(path, &project, &error);
    const qint64 readMs = timer.elapsed();
    // Read before the save starts, since the save can raise the same high-water mark.
    const qint64 readPeakKb = statusKilobytes("VmHWM:") - startKb;
    if (!opened) {
        // A refusal is a result to report, so the exit code stays 0; the parent ends the whole run
        // on any other code.
        std::printf("%lld %lld refused: %s\n", qlonglong(readMs), qlonglong(readPeakKb), qPrintable(error.left(90)));
        return 0;
    }
    const QString saved = path + QStringLiteral(".saved");
    timer.restart();
    const bool written = writeProjectFile(saved, project, &error);
    const qint64 writeMs = timer.elapsed();
    // The mark is not reset between the two steps and the project is still in memory, so this is
    // the higher of the read's and the save's peaks, never below the read's.
    const qint64 writePeakKb = statusKilobytes("VmHWM:") - startKb;
    if (!written) {
        std::printf("%lld %lld save failed: %s\n", qlonglong(readMs), qlonglong(readPeakKb), qPrintable(error));
        return 0;
    }
    std::printf("%lld %lld %lld %lld %lld\n", qlonglong(readMs), qlonglong(readPeakKb), qlonglong(writeMs),
                qlonglong(QFileInfo(saved).size()), qlonglong(writePeakKb));
    QFile::remove(saved);
    return 0;
}

// Python unpacks the xz file, and the JSON is parsed and written again without its whitespace. The
// result is empty when Python fails or takes over a minute.
QByteArray realBoardCompact() {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import lzma, sys; sys.stdout.buffer.write(lzma.open(sys.argv[1]).read())"),
                  qEnvironmentVariable("VELMORA_REAL_BOARD", QStringLiteral("/work/shared/boards/video.vlm.xz"))});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--one"))
        return readAndSave(arguments.at(2));

    const QString folder = arguments.size() > 1 ? arguments.at(1) : QDir::tempPath();
    QTemporaryDir dir(QDir(folder).filePath(QStringLiteral("bench_hostilefiles_XXXXXX")));
    if (!dir.isValid())
        return 1;
    QList<HostileProjectFiles::Shape> shapes = HostileProjectFiles::shapes();
    // Last in the list, so an empty text here ends the run with 1 only after the rows of the other
    // shapes are printed.
    shapes.append({"real board, compact", realBoardCompact(), QString()});

    std::printf("%-30s %9s %8s %9s %8s %11s %6s %9s\n", "file", "bytes", "read ms", "read MB", "save ms", "saved bytes",
                "ratio", "save MB");
    for (const HostileProjectFiles::Shape &shape : std::as_const(shapes)) {
        // Every shape reuses this path: opening for writing truncates the previous one, and the
        // children run one at a time.
        const QString path = dir.filePath(QStringLiteral("shape.vlm"));
        QFile file(path);
        if (shape.text.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(shape.text) != shape.text.size())
            return 1;
        // Closing flushes the buffered bytes; a child started earlier could read a file cut short.
        file.close();
        QProcess child;
        // Only the error output passes through to the terminal; standard output stays captured for
        // the parsing below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), path});
        // -1 lifts QProcess's default limit of 30 seconds, so a slow shape is waited for.
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
        // In order: read ms, read peak in kB, save ms, saved bytes, save peak in kB.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        const double readMb = fields.value(1).toLongLong() / 1024.0;
        if (fields.size() == 5) {
            const qint64 saved = fields.at(3).toLongLong();
            // The ratio is saved size over read size: 5,000,000 bytes saved as 6,000,000 print
            // 1.20.
            std::printf("%-30s %9lld %8s %9.1f %8s %11lld %6.2f %9.1f\n", shape.name, qlonglong(shape.text.size()),
                        fields.at(0).constData(), readMb, fields.at(2).constData(), qlonglong(saved),
                        double(saved) / shape.text.size(), fields.at(4).toLongLong() / 1024.0);
        } else {
            // The split also cut the message into words, so those after the two read figures are
            // joined again.
            std::printf("%-30s %9lld %8s %9.1f  %s\n", shape.name, qlonglong(shape.text.size()),
                        fields.value(0).constData(), readMb, fields.mid(2).join(' ').constData());
        }
    }
    return 0;
}
