/*
 * Reads a project from its text by locating byte spans first and parsing small pieces afterwards.
 * The root members are scanned, a head without the long lists is parsed and given to
 * ProjectDocumentCheck, and the spans of what was left out are kept in Lists. Photo and layer
 * records are then parsed in turn, each examined and turned into an image at the same time, while
 * VIA links and connections are fetched by index when asked for. Only after the check accepts
 * everything is the project filled from the head and the gathered images. Wherever parser and scan
 * disagree, the result is NotPlain.
 */
#include "projecttextread.h"

#include "freedmemory.h"
#include "jsontextscan.h"
#include "layerjson.h"
#include "projectdocument.h"
#include "projectfilegrowth.h"
#include "projectvalidation.h"
#include "sidebyside.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <atomic>

namespace {

using JsonText::Member;
using JsonText::Span;

bool isKey(const QByteArray &key, const char *name) {
    return key == QByteArrayView(name);
}

// Copies the bytes, unlike the view of the text that parseValue uses for objects and arrays.
QByteArray bytesOf(const QByteArray &text, Span span) {
    return QByteArray(text.constData() + span.begin, span.end - span.begin);
}

// The last member of each key, in the order written: the JSON parser keeps the last of a repeated key.
QList<Member> lastOfEachKey(const QList<Member> &members) {
    QSet<QByteArray> seen;
    QList<Member> kept;
    // Walking backwards, the first sight of a key is its last writing, and prepending restores the
    // order. Of the keys a, b, a at 0, 1, 2, members 1 and 2 are kept.
    for (qsizetype i = members.size() - 1; i >= 0; --i) {
        if (seen.contains(members.at(i).key))
            continue;
        seen.insert(members.at(i).key);
        kept.prepend(members.at(i));
    }
    return kept;
}

// A size above 1 means that something follows the opening brace, so only the first member goes
// without a comma. The key is put between quotes as it stands, without escaping.
void appendMember(QByteArray *out, const QByteArray &key, const QByteArray &value) {
    if (out->size() > 1)
        out->append(',');
    out->append('"').append(key).append("\":").append(value);
}

// A photo or layer record without its object lists; its picture's text stands as "x" (any non-empty text), which
// is all the head's checks look at.
QByteArray recordHead(const QByteArray &text, Span record) {
    // The keys come from the validation's own list, so no second list has to be kept in step with
    // it.
    static const QSet<QByteArray> lists = [] {
        QSet<QByteArray> keys;
        for (const QString &key : recordObjectListKeys())
            keys.insert(key.toLatin1());
        return keys;
    }();
    QByteArray head("{");
    for (const Member &member : JsonText::objectMembers(text, record)) {
        if (lists.contains(member.key))
            continue;
        // A text of two bytes is just its quotes and stays empty; a longer one becomes x, so the
        // picture's bytes are not copied into the head. Data of another type goes in unchanged,
        // with its wrong type still visible.
        if (isKey(member.key, "data") && JsonText::firstByte(text, member.value) == '"')
            appendMember(&head, member.key,
                         member.value.end - member.value.begin > 2 ? QByteArrayLiteral("\"x\"")
                                                                   : QByteArrayLiteral("\"\""));
        else
            appendMember(&head, member.key, bytesOf(text, member.value));
    }
    return head.append('}');
}

// One value of the text; false when the parser disagrees with the scan.
QJsonValue parseValue(const QByteArray &text, Span span, bool *ok) {
    const char first = JsonText::firstByte(text, span);
    QJsonParseError problem;
    // Objects and arrays are parsed through a view without copying; the view is needed only during
    // the call, while the text outlives it.
    if (first == '{' || first == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(text.constData() + span.begin, span.end - span.begin), &problem);
        *ok = problem.error == QJsonParseError::NoError;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // A bare value is wrapped so that the top level is an array: 12 becomes [12], and element 0 is
    // the answer. The size test catches a span that holds several values, as 1,2 would give two
    // elements.
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytesOf(text, span) + ']', &problem);
    *ok = problem.error == QJsonParseError::NoError && document.array().size() == 1;
    return document.array().at(0);
}

struct Lists {
    bool photosInArray = false;
    bool layersInArray = false;
    QList<Span> photos;
    QList<Span> layers;
    // Set only when the member is an array, so an empty list differs from a missing one. Without a
    // value, the check looks for the list in the head itself. The spans are offsets into the text
    // and mean nothing without it.
    std::optional<QList<Span>> viaLinks;
    std::optional<QList<Span>> connections;
};

// The head as text, and where the lists it leaves out are.
QByteArray documentHead(const QByteArray &text, const QList<Member> &root, Lists *lists) {
    QByteArray head("{");
    for (const Member &member : root) {
        const bool array = JsonText::firstByte(text, member.value) == '[';
        const bool photos = isKey(member.key, "images");
        // Only real arrays are taken apart. Another type under one of these keys is copied into
        // the head as it stands, where the type checks can refuse it.
        if (array && (photos || isKey(member.key, "layers"))) {
            const QList<Span> records = JsonText::arrayElements(text, member.value);
            QByteArray heads("[");
            for (const Span &record : records) {
                if (heads.size() > 1)
                    heads.append(',');
                // Each element leaves exactly one entry, objects shortened and the rest copied, so
                // index i in the head and span i mean the same record.
                heads.append(JsonText::firstByte(text, record) == '{' ? recordHead(text, record)
                                                                      : bytesOf(text, record));
            }
            appendMember(&head, member.key, heads.append(']'));
            (photos ? lists->photos : lists->layers) = records;
            (photos ? lists->photosInArray : lists->layersInArray) = true;
        } else if (array && isKey(member.key, "via_links")) {
            // The empty array keeps the field present and of the right type for the checks made on
            // the head.
            appendMember(&head, member.key, QByteArrayLiteral("[]"));
            lists->viaLinks = JsonText::arrayElements(text, member.value);
        } else if (array && isKey(member.key, "electrical_connections")) {
            appendMember(&head, member.key, QByteArrayLiteral("[]"));
            lists->connections = JsonText::arrayElements(text, member.value);
        } else {
            appendMember(&head, member.key, bytesOf(text, member.value));
        }
    }
    return head.append('}');
}

} // namespace

QString projectGrowthProblem(qint64 fileBytes, qint64 writtenBytes) {
    // The fixed allowance matters most for small files, where the factor alone would leave little
    // room. A size exactly at the limit passes.
    if (writtenBytes <= kMaximumProjectGrowthFactor * fileBytes + kProjectGrowthAllowanceBytes)
        return QString();
    return QStringLiteral("Project file lists more objects than its %1 bytes can describe: saved, it would take at "
                          "least %2 bytes. The file is damaged or was not written by this program.")
        .arg(fileBytes)
        .arg(writtenBytes);
}

ProjectTextRead readProjectText(const QByteArray &text, CADProject *project, QString *error) {
    if (error)
        error->clear();
    QList<Member> rootMembers;
    if (!JsonText::scanPlainObject(text, &rootMembers))
        return ProjectTextRead::NotPlain;
    Lists lists;
    QJsonParseError problem;
    const QJsonDocument headDocument =
        QJsonDocument::fromJson(documentHead(text, lastOfEachKey(rootMembers), &lists), &problem);
    if (problem.error != QJsonParseError::NoError || !headDocument.isObject())
        return ProjectTextRead::NotPlain;
    const QJsonObject head = headDocument.object();

    ProjectDocumentCheck check(head);
    // The lists' elements are parsed when they are checked, on several threads at once.
    std::atomic_bool disagreed = false;
    const auto source = [&](const std::optional<QList<Span>> &spans) {
        // The function owns a copy of the spans but only refers to the text and the flag, so it
        // must not be used after readProjectText returns.
        return ProjectValidation::ElementSource{spans->size(),
                                                [&text, &disagreed, spans = *spans](qsizetype i) {
                                                    bool ok = true;
                                                    const QJsonValue value = parseValue(text, spans.at(i), &ok);
                                                    // An element function can return only a value, so a
                                                    // failed parse is noted in the flag and judged once
                                                    // the check is done.
                                                    if (!ok)
                                                        disagreed = true;
                                                    return value;
                                                },
                                                {}};
    };
    ProjectDocumentApart apart;
    if (lists.viaLinks)
        apart.viaLinks = source(lists.viaLinks);
    if (lists.connections)
        apart.connections = source(lists.connections);
    if (apart.viaLinks)
        check.takeListFrom(QStringLiteral("via_links"), apart.viaLinks->count, apart.viaLinks->at);
    if (apart.connections)
        check.takeListFrom(QStringLiteral("electrical_connections"), apart.connections->count, apart.connections->at);

    // Each record parsed whole, checked and read side by side, and let go of before the next. A record is read only
    // while the project stays inside the growth limit, which is measured before the record is read.
    qint64 written = 0;
    bool withinLimit = true;
    if (check.readsRecords()) {
        for (const bool layer : {false, true}) {
            const QList<Span> &records = layer ? lists.layers : lists.photos;
            QList<ProjectImage> &read = layer ? apart.layers : apart.photos;
            for (qsizetype i = 0; i < records.size(); ++i) {
                // A record that is not an object is passed over here; its copy in the head makes
                // takeRecords refuse it with its index.
                if (JsonText::firstByte(text, records.at(i)) != '{')
                    continue;
                bool ok = true;
                {
                    const QJsonObject record = parseValue(text, records.at(i), &ok).toObject();
                    if (!ok)
                        return ProjectTextRead::NotPlain;
                    written = addEstimates(written, estimateWrittenRecordBytes(record, layer));
                    // Once false, this stays false. The remaining records are still examined, so
                    // that a problem in one of them is reported ahead of the growth limit, but no
                    // more images are built.
                    withinLimit = withinLimit && projectGrowthProblem(text.size(), written).isEmpty();
                    // Both parts only read the record: part 0 writes to the check, part 1 appends
                    // to the image list, so they need no lock between them.
                    SideBySide::forEach(2, [&](qsizetype part) {
                        if (part == 0)
                            check.examineRecord(layer, i, record);
                        else if (withinLimit)
                            read.append(layer ? readProjectLayer(record) : readProjectPhoto(record));
                    });
                }
                // The parsed record is freed into this thread's memory arena, where the threads that go on to build
                // the board would not use it again: handed back before the next record is parsed.
                if (layer)
                    releaseFreedMemory();
            }
        }
    }
    const bool passed = check.finish(error);
    // Tested before the verdict, because an element that failed to parse reached the check as some
    // other value, and neither a pass nor a refusal based on it counts.
    if (disagreed)
        return ProjectTextRead::NotPlain;
    if (!passed)
        return ProjectTextRead::Refused;
    // The limit speaks only for a document that passed every other check.
    if (const QString problem = projectGrowthProblem(text.size(), written); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return ProjectTextRead::Refused;
    }
    // The head's records lack their object lists, so the images gathered above have to be used in
    // their place.
    apart.recordsRead = true;
    // Reading fetches VIA links and connections through the same functions, so the flag can still
    // be raised here and is tested again on both outcomes.
    if (!readProjectDocument(head, project, error, &apart))
        return disagreed ? ProjectTextRead::NotPlain : ProjectTextRead::Refused;
    return disagreed ? ProjectTextRead::NotPlain : ProjectTextRead::Read;
}
