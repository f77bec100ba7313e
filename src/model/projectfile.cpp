#include "projectfile.h"

#include "indentedjson.h"
#include "projectdocument.h"
#include "projectfilegrowth.h"
#include "projectvalidation.h"
#include "regularfileread.h"
#include "sidebyside.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isBlankPath(const QString &path, QString *error) {
    if (!path.trimmed().isEmpty())
        return false;
    fail(error, QStringLiteral("Project file path is empty."));
    return true;
}

// Each image's bytes go into the text where the document holds its placeholder, Base64-encoded piece by piece:
// neither the encoded text nor a second copy of the bytes is ever held whole.
QList<IndentedJson::Substitution> embeddedSubstitutions(const ProjectDocument &document) {
    QList<IndentedJson::Substitution> substitutions;
    substitutions.reserve(document.embeddedData.size());
    for (const ProjectDocument::EmbeddedData &data : document.embeddedData) {
        const QList<IndentedJson::PathStep> path = {
            {data.recordList, -1}, {QString(), data.recordIndex}, {QStringLiteral("data"), -1}};
        substitutions.append(IndentedJson::Substitution{path, data.bytes});
    }
    return substitutions;
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

class OutputFile {
public:
    explicit OutputFile(const QString &path) : m_file(path) {}

    bool open(QString *error) {
        // Unbuffered: a buffered device reports a short final flush as a successful commit, which would
        // publish a cut file; written straight through, every short write shows at once.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return true;
        return fail(error, QStringLiteral("Cannot open project for writing: %1").arg(m_file.errorString()));
    }

    // A short write is retried with the rest, so that a lasting failure reports the system's reason.
    bool write(const char *data, qsizetype size, QString *error) {
        while (size > 0) {
            const qint64 written = m_file.write(data, size);
            if (written <= 0) {
                const QString reason = m_file.errorString();
                m_file.cancelWriting();
                return fail(error, QStringLiteral("Cannot write complete project data: %1").arg(reason));
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool commit(QString *error) {
        if (m_file.commit())
            return true;
        return fail(error, QStringLiteral("Cannot commit project file atomically: %1").arg(m_file.errorString()));
    }

private:
    QSaveFile m_file;
};

} // namespace

bool readProjectFile(const QString &path, CADProject *project, QString *error) {
    if (error)
        error->clear();
    if (isBlankPath(path, error))
        return false;

    RegularFileRead read = readRegularFile(path, kMaximumProjectFileBytes);
    if (read.outcome != RegularFileRead::Outcome::Read)
        return fail(error, regularFileReadError(read, kMaximumProjectFileBytes,
                                                QStringLiteral("Cannot open project for reading: %1"),
                                                QStringLiteral("Cannot read project data: %1")));
    QByteArray bytes = std::move(read.bytes);
    if (bytes.isEmpty())
        return fail(error, QStringLiteral("Project file is empty."));

    const qint64 fileBytes = bytes.size();
    const qint64 containers = countJsonContainers(bytes);
    if (containers > fileBytes / kMinimumBytesPerJsonContainer + kJsonContainerAllowance)
        return fail(error, QStringLiteral("Project file holds %1 objects and arrays in only %2 bytes. The file is "
                                          "damaged or was not written by this program.")
                               .arg(containers)
                               .arg(fileBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The parsed tree holds everything now; the raw text would only double the memory.
    bytes = QByteArray();
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("Invalid project JSON at offset %1: %2")
                               .arg(parseError.offset)
                               .arg(parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("Project root must be a JSON object."));

    const QJsonObject root = document.object();
    if (!validateProjectDocument(root, error))
        return false;
    // Checked before anything is built: such a file would take as much memory to read as it would to save.
    const qint64 writtenBytes = estimateWrittenProjectBytes(root);
    if (writtenBytes > kMaximumProjectGrowthFactor * fileBytes + kProjectGrowthAllowanceBytes)
        return fail(error, QStringLiteral("Project file lists more objects than its %1 bytes can describe: saved, "
                                          "it would take at least %2 bytes. The file is damaged or was not "
                                          "written by this program.")
                               .arg(fileBytes)
                               .arg(writtenBytes));
    CADProject result;
    if (!readProjectDocument(root, &result, error))
        return false;
    if (project)
        *project = result;
    return true;
}

bool writeProjectFile(const QString &path, const CADProject &project, QString *error) {
    if (error)
        error->clear();
    if (isBlankPath(path, error))
        return false;

    ProjectDocument document;
    if (!buildProjectDocument(project, QStringLiteral("0"), &document, error))
        return false;
    IndentedJson::Writer writer(document.root, embeddedSubstitutions(document));
    // The JSON writer writes a number that is not finite as null: only then does the text differ from the
    // document, and only then is the text read back to be validated as the reader will see it. The document is
    // validated while it is searched for such numbers.
    bool nonFinite = false;
    bool valid = false;
    QString problem;
    SideBySide::forEach(2, [&](qsizetype part) {
        if (part == 0)
            nonFinite = writer.holdsNonFiniteNumber();
        else
            valid = validateProjectDocument(document.root, &problem);
    });
    if (nonFinite) {
        if (!validateProjectDocument(QJsonDocument::fromJson(IndentedJson::text(document.root)).object(), error))
            return false;
    } else if (!valid) {
        return fail(error, problem);
    }
    // The writer holds the parts it still has to write; each is freed once written.
    document = ProjectDocument();

    OutputFile file(path);
    if (!file.open(error))
        return false;
    if (!writer.write([&file, error](const char *data, qsizetype size) { return file.write(data, size, error); }))
        return false;
    // The pool threads that built and wrote the document freed it into their own memory arenas, where other
    // threads would not use it again; it is handed back to the system while the file is committed.
    bool committed = false;
    SideBySide::forEach(2, [&](qsizetype part) {
        if (part == 0)
            committed = file.commit(error);
        else
            releaseFreedMemory();
    });
    return committed;
}
