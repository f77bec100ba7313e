#pragma once

// What the benchmarks share: the best and median time of repeated runs, the real board unpacked from its xz file
// and the process's memory figures.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

// The best and the median time of several runs of the same work, in milliseconds.
struct BenchTiming {
    double best = 0.0;
    double median = 0.0;
};

inline BenchTiming summarizeTimes(std::vector<double> times) {
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Milliseconds one call of the work takes.
inline double measureMilliseconds(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Times `run` `runs` times; `prepare` runs before each run, outside the time.
inline BenchTiming timeRuns(int runs, const std::function<void()> &prepare, const std::function<void()> &run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        times.push_back(measureMilliseconds(run));
    }
    return summarizeTimes(std::move(times));
}

inline BenchTiming timeRuns(int runs, const std::function<void()> &run) {
    return timeRuns(runs, {}, run);
}

// One line "what   best ... ms   median ... ms", the name padded to `width`.
// One repeat of a comparison with KiCad: both runs, ours first when `oursFirst`, KiCad's first otherwise, so that
// neither side always meets the machine's caches and load first.
inline void runInTurn(bool oursFirst, const std::function<void()> &ours, const std::function<void()> &kicad) {
    if (oursFirst) {
        ours();
        kicad();
    } else {
        kicad();
        ours();
    }
}

inline void printTiming(const char *what, const BenchTiming &timing, int width = 44) {
    std::printf("%-*s best %9.1f ms   median %9.1f ms\n", width, what, timing.best, timing.median);
}

// The options of the benchmarks that compare with KiCad on the real boards: the folder holding the boards
// (--boards), the number of runs (--runs) and whether KiCad takes part (not with --no-kicad, nor where Debian's
// pcbnew or its demos are missing).
struct KiCadComparisonOptions {
    QString boards;
    int runs = 3;
    bool withKiCad = false;
};

inline KiCadComparisonOptions kicadComparisonOptions(const QStringList &args, const QString &defaultBoards) {
    KiCadComparisonOptions options;
    options.boards = defaultBoards;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--boards"))
            options.boards = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            options.runs = std::max(1, args.at(i + 1).toInt());
    }
    options.withKiCad = !args.contains(QStringLiteral("--no-kicad")) &&
                        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) &&
                        QFileInfo::exists(QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb"));
    return options;
}

// Unpacks an xz file to `to`; false when xz is missing or fails.
inline bool unpackXz(const QString &from, const QString &to) {
    QProcess xz;
    xz.setStandardOutputFile(to);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), from});
    return xz.waitForFinished(300000) && xz.exitCode() == 0;
}

// Unpacks the real board (xz) into a temporary folder; an empty path, said on stderr, when that fails.
inline QString unpackRealBoard(const QTemporaryDir &folder, const QString &packed) {
    if (!QFile::exists(packed)) {
        std::fprintf(stderr, "%s: not found\n", qPrintable(packed));
        return QString();
    }
    const QString path = folder.filePath(QStringLiteral("video.vlm"));
    if (!unpackXz(packed, path)) {
        std::fprintf(stderr, "xz could not unpack %s\n", qPrintable(packed));
        return QString();
    }
    return path;
}

// Starts a new peak: the kernel sets this process's high-water mark of resident memory back to its current size.
inline bool resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Resident and peak memory of this process in megabytes, from /proc.
inline void printMemory(const char *when) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    double resident = 0.0;
    double peak = 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            resident = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        if (line.startsWith("VmHWM:"))
            peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    std::printf("%-44s resident %7.1f MB   peak %7.1f MB\n", when, resident, peak);
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime shows them.
inline QString machineLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields.at(0) + ' ' + fields.at(1) + ' ' + fields.at(2))
                              : QStringLiteral("unknown");
}

// The held-out board: KiCad's demo of 2,940 segments that no test or tuning looked at, converted into a project by
// kicad2vlm.py beside this header.
constexpr const char *kHeldOutKiCadBoard =
    "/usr/share/kicad/demos/kit-dev-coldfire-xilinx_5213/kit-dev-coldfire-xilinx_5213.kicad_pcb";

// Converts a KiCad board into a project with kicad2vlm.py (KiCad's Python module, the system python3), and where
// `map` is given writes the map of its objects to the KiCad items there; false, said on stdout, when that fails.
inline bool convertKiCadBoard(const QString &board, const QString &project, const QString &map = QString()) {
    if (!QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return false;
    QStringList arguments{QStringLiteral(VELMORA_BENCH_SUPPORT_DIR "/kicad2vlm.py"), board, project};
    if (!map.isEmpty())
        arguments << QStringLiteral("--map") << map;
    QProcess converter;
    converter.setProcessChannelMode(QProcess::MergedChannels);
    converter.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (converter.waitForFinished(600000) && converter.exitStatus() == QProcess::NormalExit &&
        converter.exitCode() == 0)
        return true;
    std::printf("kicad2vlm.py: %s\n", converter.readAll().trimmed().constData());
    return false;
}

// A field of /proc/self/status ("VmHWM:", "VmRSS:") in megabytes; 0 when it cannot be read.
inline double statusMegabytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// What a child process of a benchmark printed as lines "name number", by name in print order.
using BenchSamples = std::map<QString, std::vector<double>>;

// Runs the program to its end and reads its samples; empty, with what it printed (or why it did not run) in `why`,
// when it fails.
inline BenchSamples runBenchChild(const QString &program, const QStringList &arguments, QString *why,
                                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    if (!child.waitForFinished(3600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *why = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError()).trimmed();
        if (why->isEmpty())
            *why = program + QStringLiteral(" did not run");
        return {};
    }
    static const QRegularExpression line(QStringLiteral("^(\\w+) (-?[0-9.]+)$"), QRegularExpression::MultilineOption);
    BenchSamples samples;
    auto it = line.globalMatch(QString::fromLatin1(child.readAllStandardOutput()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        samples[match.captured(1)].push_back(match.captured(2).toDouble());
    }
    return samples;
}

// The best and the median of the named samples; zeros when there are none.
inline BenchTiming sampleTiming(const BenchSamples &samples, const QString &name) {
    const auto it = samples.find(name);
    return it == samples.end() ? BenchTiming() : summarizeTimes(it->second);
}

// The median of the named samples; 0 when there are none.
inline double medianSample(const BenchSamples &samples, const QString &name) {
    const auto it = samples.find(name);
    return it == samples.end() ? 0.0 : summarizeTimes(it->second).median;
}

// The scopes of the perf log that `from` (bytes) onwards received, by name: their milliseconds added up.
inline QMap<QString, double> perfScopes(const QString &log, qint64 *from) {
    QMap<QString, double> scopes;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(*from))
        return scopes;
    const QByteArray text = file.readAll();
    *from += text.size();
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 3)
            scopes[QString::fromLatin1(fields.at(1))] += fields.at(2).toDouble();
    }
    return scopes;
}
