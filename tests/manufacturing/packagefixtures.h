#pragma once

// A small board that maps and packages cleanly, and the outside readers the package tests use: unzip, Python's
// zipfile and json modules, and a file-size limit that makes writes fail.

#include "builderfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace PackageFixtures {

// Every VIA of the layers gets the finished drill and copper diameter.
inline void setViaSizes(QList<ProjectImage> &layers, double drillMm, double copperMm) {
    for (ProjectImage &layer : layers) {
        QList<CADVia> vias = layer.vias();
        for (CADVia &via : vias) {
            via.drill_diameter_mm = drillMm;
            via.copper_diameter_mm = copperMm;
        }
        layer.setVias(vias);
    }
}

// A 40 x 30 mm board at 0.1 mm per pixel: TOP and BOTTOM copper, a trace and an SMD pad on TOP, one through VIA (0.4 mm
// drill, 0.8 mm copper) and one NPTH hole of 1 mm in the outline, all in the synchronization group "board".
inline CADProject smallBoard(const QString &name = QStringLiteral("Small board")) {
    CADProject project;
    project.setName(name);
    QList<ProjectImage> layers = {BuilderFixtures::copperLayer(QStringLiteral("top"), QStringLiteral("TOP")),
                                  BuilderFixtures::copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"))};
    ViaLinking::Link link =
        fixtures::throughVia(layers, QStringLiteral("via_1"), QPointF(100, 100), 0.4,
                             {fixtures::recipe(QStringLiteral("top"), ThroughViaStackLayer::Contact, 0.8),
                              fixtures::recipe(QStringLiteral("bottom"), ThroughViaStackLayer::Contact, 0.8)});
    setViaSizes(layers, 0.4, 0.8);
    layers.first().setTraces({fixtures::trace(QStringLiteral("t1"), {QPointF(50, 50), QPointF(100, 100)}, 0.3)});
    layers.first().setPads({fixtures::pad(QStringLiteral("p1"), QRect(190, 95, 20, 10), 2.0, 1.0)});
    ProjectImage outline = BuilderFixtures::outlineLayer(400, 300);
    outline.setMechanicalHoles({MechanicalHole{QStringLiteral("npth_1"), QPointF(300, 200), 1.0}});
    project.layers() = {outline, layers.at(0), layers.at(1)};
    project.setViaLinks({link});
    return project;
}

// Limits the size of files this process writes, for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

struct ProcessResult {
    bool ran = false;
    int exitCode = -1;
    QString output;
};

inline ProcessResult run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {}) {
    ProcessResult result;
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(found, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(300000))
        return result;
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Python's zipfile reads the archive: every entry's name (UTF-8), size and CRC, and each entry's bytes as the
// SHA-256 that the report lists. Prints one line per entry: name, tab, size, tab, sha256; "BAD <name>" when
// testzip finds a damaged entry.
inline ProcessResult readWithPythonZipfile(const QString &zipPath) {
    static const char script[] = R"PY(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        print("BAD " + bad)
    for info in archive.infolist():
        data = archive.read(info)
        print("%s\t%d\t%s" % (info.filename, len(data), hashlib.sha256(data).hexdigest()))
)PY";
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), zipPath});
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Entries of a folder other than "." and "..", hidden ones included.
inline QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace PackageFixtures
