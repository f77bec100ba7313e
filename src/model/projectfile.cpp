#include "projectfile.h"

#include "projectdocument.h"
#include "projectfilegrowth.h"
#include "projectvalidation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <future>

namespace {

// Multiple of 3, so that every chunk but the last encodes without padding.
constexpr qsizetype kEncodeChunkBytes = 3 * 256 * 1024;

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

// Where one image's bytes go into the serialised document: the quoted placeholder at offset, of length.
struct Splice {
    qsizetype offset = 0;
    qsizetype length = 0;
    QByteArray bytes;
};

// The quoted placeholders, each found exactly once, in text order; false when a placeholder is missing or
// repeated (a text of the project happened to equal it).
bool findSplices(const QByteArray &text, const ProjectDocument &document, QList<Splice> *splices) {
    splices->clear();
    for (const ProjectDocument::EmbeddedData &data : document.embeddedData) {
        // The placeholder serialises exactly like any other string: escaped by the JSON writer.
        QJsonArray probe;
        probe.append(data.placeholder);
        QByteArray quoted = QJsonDocument(probe).toJson(QJsonDocument::Compact);
        quoted = quoted.mid(1, quoted.size() - 2);
        const qsizetype at = text.indexOf(quoted);
        if (at < 0 || text.indexOf(quoted, at + 1) >= 0)
            return false;
        splices->append(Splice{at, quoted.size(), data.bytes});
    }
    std::sort(splices->begin(), splices->end(), [](const Splice &a, const Splice &b) { return a.offset < b.offset; });
    return true;
}

// A salt longer than every digit run that follows a placeholder prefix in the text, so that no placeholder
// made with it can equal a text of the project.
QString unusedPlaceholderSalt(const QByteArray &text) {
    const QByteArray prefix = QByteArray("\\u0001") + embeddedDataPlaceholderPrefix().toLatin1().mid(1);
    qsizetype longest = 0;
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
        qsizetype end = at + prefix.size();
        while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
            ++end;
        longest = std::max(longest, end - at - prefix.size());
    }
    return QString(longest + 1, QLatin1Char('1'));
}

// Whether the JSON value (a value or a reference into an array or object) holds a number that is not finite.
template <typename Value> bool holdsNonFiniteNumber(const Value &value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return !std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const auto &item) { return holdsNonFiniteNumber(item); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(), [](const auto &item) { return holdsNonFiniteNumber(item); });
    }
    default:
        return false;
    }
}

// The document validated as the reader will see it. The JSON writer writes a number that is not finite as null:
// only then does the text differ from the document, and only then must the text be read back to be validated.
struct DocumentCheck {
    bool writtenAsNull = false;
    bool valid = false;
    QString error;
};

DocumentCheck checkDocument(const QJsonObject &root) {
    DocumentCheck check;
    check.writtenAsNull = holdsNonFiniteNumber(QJsonValue(root));
    if (!check.writtenAsNull)
        check.valid = validateProjectDocument(root, &check.error);
    return check;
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

    bool writeBase64String(const QByteArray &bytes, QString *error) {
        if (!write("\"", 1, error))
            return false;
        for (qsizetype at = 0; at < bytes.size(); at += kEncodeChunkBytes) {
            const qsizetype size = std::min(kEncodeChunkBytes, bytes.size() - at);
            const QByteArray encoded = QByteArray::fromRawData(bytes.constData() + at, size).toBase64();
            if (!write(encoded.constData(), encoded.size(), error))
                return false;
        }
        return write("\"", 1, error);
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

    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("Cannot open project for reading: %1").arg(file.errorString()));
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            const QString reason = file.errorString();
            file.close();
            return fail(error, QStringLiteral("Cannot read project data: %1").arg(reason));
        }
    }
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
    // The document is checked on a thread of its own while the text is written; the check holds its own
    // reference to the document it reads.
    std::future<DocumentCheck> check = std::async(std::launch::async, checkDocument, document.root);
    QByteArray text = QJsonDocument(document.root).toJson(QJsonDocument::Indented);
    QList<Splice> splices;
    if (!findSplices(text, document, &splices)) {
        // A text of the project equals a placeholder: build again with placeholders that no text contains.
        check.wait();
        if (!buildProjectDocument(project, unusedPlaceholderSalt(text), &document, error))
            return false;
        check = std::async(std::launch::deferred, checkDocument, document.root);
        text = QJsonDocument(document.root).toJson(QJsonDocument::Indented);
        if (!findSplices(text, document, &splices))
            return fail(error, QStringLiteral("Cannot prepare the embedded image data for writing."));
    }
    document.root = QJsonObject();
    const DocumentCheck checked = check.get();
    if (!checked.writtenAsNull && !checked.valid)
        return fail(error, checked.error);
    if (checked.writtenAsNull && !validateProjectDocument(QJsonDocument::fromJson(text).object(), error))
        return false;

    OutputFile file(path);
    if (!file.open(error))
        return false;
    qsizetype at = 0;
    for (const Splice &splice : std::as_const(splices)) {
        if (!file.write(text.constData() + at, splice.offset - at, error) ||
            !file.writeBase64String(splice.bytes, error))
            return false;
        at = splice.offset + splice.length;
    }
    if (!file.write(text.constData() + at, text.size() - at, error))
        return false;
    return file.commit(error);
}
