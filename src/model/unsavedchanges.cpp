#include "unsavedchanges.h"

#include "projectfile.h"
#include "workerguard.h"

#include <QFile>
#include <QTemporaryDir>

namespace UnsavedChanges {

namespace {

// The lines of a project file written by this program (one member per line, the root's members at four spaces), but
// for the root's "format_version" and "electrical_connections": the connections are what a rebuild derives from
// the rest, and the format version rises with their kinds.
class ProjectLines {
public:
    explicit ProjectLines(const QString &path) : m_file(path) {}

    bool open(QString *error) {
        if (m_file.open(QIODevice::ReadOnly))
            return true;
        if (error)
            *error = m_file.errorString();
        return false;
    }

    // The next line that counts; false at the end or on a failure (then the error is filled).
    bool next(QByteArray *line, QString *error) {
        for (;;) {
            if (!readLine(line, error))
                return false;
            if (line->startsWith("    \"format_version\": "))
                continue;
            if (!line->startsWith("    \"electrical_connections\": "))
                return true;
            if (!line->trimmed().endsWith('['))
                continue; // written on one line
            // To the line that closes the list, at the root's own indentation.
            do {
                if (!readLine(line, error))
                    return false;
            } while (!line->startsWith("    ]"));
        }
    }

private:
    bool readLine(QByteArray *line, QString *error) {
        if (m_file.atEnd())
            return false;
        *line = m_file.readLine();
        if (line->isEmpty() && m_file.error() != QFileDevice::NoError) {
            if (error)
                *error = m_file.errorString();
            return false;
        }
        return true;
    }

    QFile m_file;
};

// Whether the two files differ in anything but what ProjectLines leaves out.
bool differBeyondDerivedRecords(const QString &firstPath, const QString &secondPath, QString *error) {
    ProjectLines first(firstPath);
    ProjectLines second(secondPath);
    if (!first.open(error) || !second.open(error))
        return true;
    QByteArray a;
    QByteArray b;
    for (;;) {
        QString problem;
        const bool moreFirst = first.next(&a, &problem);
        const bool moreSecond = problem.isEmpty() && second.next(&b, &problem);
        if (!problem.isEmpty()) {
            if (error)
                *error = problem;
            return true;
        }
        if (moreFirst != moreSecond || (moreFirst && a != b))
            return true;
        if (!moreFirst)
            return false;
    }
}

} // namespace

bool isBlankProject(const CADProject &project) {
    const QString passport[] = {project.name(),           project.manufacturer(), project.category(),
                                project.model(),          project.partNumber(),   project.hardwareVersion(),
                                project.softwareVersion()};
    for (const QString &text : passport) {
        if (!text.isEmpty())
            return false;
    }
    return project.images().isEmpty() && project.layers().isEmpty() && project.electricalConnections().isEmpty() &&
           project.componentInstances().isEmpty() && project.viaLinks().isEmpty() && project.patterns().isEmpty() &&
           project.measurements().isEmpty() && !project.manufacturerRules().has_value() &&
           project.solderMaskSettings().isDefault();
}

Comparison compareWithSavedFile(const QString &projectPath, CADProject project, const ProjectRebuild &rebuild) {
    return WorkerGuard::run(
        [&]() -> Comparison {
            Comparison comparison;
            if (rebuild)
                rebuild(project);
            QTemporaryDir scratch;
            if (!scratch.isValid()) {
                comparison.error = QStringLiteral("Cannot create a temporary folder: %1").arg(scratch.errorString());
                return comparison;
            }
            const QString path = scratch.filePath(QStringLiteral("project.vlm"));
            if (!writeProjectFile(path, project, &comparison.error))
                return comparison;
            // A project whose connections are only those that opening it derived (a file saved without them, or by
            // a version that found others) loses nothing to them.
            comparison.differs = differBeyondDerivedRecords(path, projectPath, &comparison.error);
            return comparison;
        },
        QStringLiteral("Unexpected error while comparing the project with its file."),
        WorkerGuard::failedWith(&Comparison::error));
}

} // namespace UnsavedChanges
