#include "projectfile.h"

#include "componentjson.h"
#include "freedmemory.h"
#include "indentedjson.h"
#include "layerjson.h"
#include "projectdocument.h"
#include "projectfilegrowth.h"
#include "projecttextread.h"
#include "projectvalidation.h"
#include "regularfileread.h"
#include "sidebyside.h"
#include "vialinks.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Placed components made and written together (see where the list is written).
constexpr qsizetype kComponentInstancesPerRun = 4;

bool isBlankPath(const QString &path, QString *error) {
    if (!path.trimmed().isEmpty())
        return false;
    fail(error, QStringLiteral("Project file path is empty."));
    return true;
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
    CADProject result;
    switch (readProjectText(bytes, &result, error)) {
    case ProjectTextRead::Read:
        bytes = QByteArray();
        if (project)
            *project = result;
        return true;
    case ProjectTextRead::Refused:
        return false;
    case ProjectTextRead::NotPlain:
        break;
    }
    // A text in another form is parsed whole, and the parser says what is wrong with it.
    if (error)
        error->clear();
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // The parsed tree holds everything now; the raw text would only double the memory.
    bytes = QByteArray();
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("Invalid project JSON at offset %1: %2")
                               .arg(parseError.offset)
                               .arg(parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("Project root must be a JSON object."));

    // The root alone holds the tree from here on, so that reading it can free it record by record.
    QJsonObject root = document.object();
    document = QJsonDocument();
    if (!validateProjectDocument(root, error))
        return false;
    // Checked before anything is built: such a file would take as much memory to read as it would to save.
    if (const QString problem = projectGrowthProblem(fileBytes, estimateWrittenProjectBytes(root)); !problem.isEmpty())
        return fail(error, problem);
    result = CADProject();
    if (!readProjectDocument(std::move(root), &result, error))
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

    // The document is held as its head (every photo and layer record without its object lists); the records are
    // made whole one at a time, checked and written, and let go of before the next. The file is committed only
    // once the whole document passed the check: a document the reader would refuse is never published.
    ProjectDocument head;
    if (!buildProjectDocument(project, QStringLiteral("0"), &head, error, true))
        return false;
    // The JSON writer writes a number that is not finite as null: only then does the text differ from the
    // document, and only then is the text read back to be checked as the reader will see it.
    const auto asRead = [](const QJsonObject &object) {
        if (!IndentedJson::holdsNonFiniteNumber(object))
            return object;
        return QJsonDocument::fromJson(IndentedJson::text(object)).object();
    };
    ProjectDocumentCheck check(asRead(head.root));
    if (!check.readsRecords())
        return check.finish(error);
    // The placed components, the connections and the VIA links are made again for the check, and once more for the
    // text.
    const QList<ComponentLibrary::ComponentInstance> &instances = project.componentInstances();
    const QList<ElectricalConnection> &connections = project.electricalConnections();
    const QList<ViaLinking::Link> links = head.viaLinks;
    const auto instance = [&instances](qsizetype i) {
        return ComponentLibrary::writeComponentInstance(instances.at(i));
    };
    // A connection is texts only: checked and written from its texts, without the object they make.
    const auto connection = [&connections](qsizetype i, QString *values) {
        projectConnectionTexts(connections.at(i), values);
    };
    const auto link = [&links](qsizetype i) { return writeViaLink(links.at(i)); };
    const auto asReadValue = [&asRead](const QJsonObject &object) { return QJsonValue(asRead(object)); };
    check.takeListFrom(QStringLiteral("component_instances"), instances.size(),
                       [&](qsizetype i) { return asReadValue(instance(i)); });
    check.takeConnectionTextsFrom(connections.size(), connection);
    check.takeListFrom(QStringLiteral("via_links"), links.size(), [&](qsizetype i) { return asReadValue(link(i)); });

    // Failures of the file are reported only after the check, which comes first; the records are still made and
    // checked when the file cannot take them.
    OutputFile file(path);
    QString fileProblem;
    bool fileFine = file.open(&fileProblem);
    const IndentedJson::Sink sink = [&](const char *data, qsizetype size) {
        if (fileFine)
            fileFine = file.write(data, size, &fileProblem);
        return true;
    };

    QHash<QString, QByteArray> placedBytes; // by placeholder
    for (const ProjectDocument::EmbeddedData &data : std::as_const(head.embeddedData))
        placedBytes.insert(data.placeholder, data.bytes);
    QList<IndentedJson::Substitution> records;
    for (const bool layer : {false, true}) {
        const QString list = layer ? QStringLiteral("layers") : QStringLiteral("images");
        const QJsonArray heads = head.root.value(list).toArray();
        for (qsizetype i = 0; i < heads.size(); ++i) {
            const QString placeholder = heads.at(i).toObject().value(QLatin1String("data")).toString();
            const QByteArray bytes = placedBytes.value(placeholder);
            IndentedJson::Substitution record;
            record.path = {{list, -1}, {QString(), i}};
            record.splice = [&, layer, i, placeholder = bytes.isEmpty() ? QString() : placeholder,
                             bytes](const IndentedJson::Sink &out) {
                {
                    // The record without its long lists, checked first; the lists are then made, written and
                    // checked in runs as the writer comes to them, so that no list is ever held whole.
                    QJsonObject whole = projectRecord(project, layer, i, placeholder, true);
                    // As the reader will see it: a number that is not finite is read back as null.
                    QJsonObject checked = IndentedJson::holdsNonFiniteNumber(whole)
                                              ? QJsonDocument::fromJson(IndentedJson::text(whole)).object()
                                              : whole;
                    // What the runs are examined against: the record without its lists (they read its id and its
                    // scale).
                    QJsonObject runRecord;
                    const ProjectImage &image = layer ? project.layers().at(i) : project.images().at(i);
                    QList<IndentedJson::Substitution> parts;
                    if (!bytes.isEmpty())
                        parts.append(IndentedJson::Substitution{{{QStringLiteral("data"), -1}}, bytes, {}});
                    for (const QString &key : ProjectDocumentCheck::runListKeys()) {
                        IndentedJson::Substitution list;
                        list.path = {{key, -1}};
                        list.splice = [&check, &runRecord, &image, layer, i, key](const IndentedJson::Sink &listOut) {
                            const RecordListWriter elements(image, key);
                            using Found = ProjectDocumentCheck::RunFindings;
                            const IndentedJson::RunExaminer examiner{
                                [&](qsizetype first, const QList<QJsonObject> &run) -> std::shared_ptr<void> {
                                    auto found = check.examineRunAlone(layer, i, runRecord, key, first, run);
                                    ProjectDocumentCheck::shareRunTexts(*found,
                                                                        [&](qsizetype k, bool link) -> const QString & {
                                                                            return elements.ownText(first + k, link);
                                                                        });
                                    return found;
                                },
                                [&](qsizetype, const std::shared_ptr<void> &found) {
                                    check.takeRun(layer, i, runRecord, key, *std::static_pointer_cast<Found>(found));
                                }};
                            return IndentedJson::writeArray(
                                elements.count(), [&elements](qsizetype e) { return elements.element(e); }, 3, listOut,
                                examiner);
                        };
                        parts.append(list);
                    }
                    check.examineRecord(layer, i, checked);
                    runRecord = checked;
                    for (const QString &key : recordObjectListKeys())
                        runRecord.remove(key);
                    checked = QJsonObject();
                    // The writer holds the record's values from here on and lets go of each once it is written: the
                    // lists written whole (a copper area's outline runs to thousands of points) are freed before the
                    // runs of the lists after them are made.
                    IndentedJson::Writer writer(whole, 2, parts);
                    whole = QJsonObject();
                    writer.write(out);
                }
                // A layer's record, made and written on the pool's threads, is freed into their arenas: handed back
                // before the next one is made, the save holds one record's worth at a time rather than the largest
                // record's worth in each arena.
                if (layer)
                    releaseFreedMemory();
                return true;
            };
            records.append(record);
        }
    }
    const auto spliceList = [&records](const QString &key, qsizetype count,
                                       const std::function<QJsonObject(qsizetype)> &element, qsizetype perRun) {
        IndentedJson::Substitution list;
        list.path = {{key, -1}};
        list.splice = [count, element, perRun](const IndentedJson::Sink &out) {
            return IndentedJson::writeArray(count, element, 1, out, {}, perRun);
        };
        records.append(list);
    };
    // A placed component carries its symbol and footprint: 4-165 KB of text on the real boards (a VIA link is under
    // one), so a few make a run, and the runs made ahead of the file stay small.
    spliceList(QStringLiteral("component_instances"), instances.size(), instance, kComponentInstancesPerRun);
    IndentedJson::Substitution connectionList;
    connectionList.path = {{QStringLiteral("electrical_connections"), -1}};
    connectionList.splice = [&connections, &connection](const IndentedJson::Sink &out) {
        return IndentedJson::writeTextObjects(connections.size(), projectConnectionKeys(), connection, 1, out);
    };
    records.append(connectionList);
    spliceList(QStringLiteral("via_links"), links.size(), link, IndentedJson::kElementsPerRun);
    // The head's bytes now live in the records' substitutions only.
    head.embeddedData.clear();
    placedBytes.clear();
    IndentedJson::Writer writer(head.root, records);
    head = ProjectDocument();
    writer.write(sink);
    if (!check.finish(error))
        return false;
    if (!fileFine)
        return fail(error, fileProblem);
    // The pool threads that built and wrote the records freed them into their own memory arenas, where other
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
