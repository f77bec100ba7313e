#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The indented text that QJsonDocument::toJson makes of a document, byte for byte, written in pieces that are
// made side by side and handed over in order, so that the whole text is never held at once. A value given as a
// substitution is written as the Base64 string of bytes held elsewhere, encoded piece by piece as well.
namespace IndentedJson {

// One step from a container to a value in it: a member key, or an array index when the key is empty.
struct PathStep {
    QString key;
    qsizetype index = -1;
};

// Where the text goes, in order: false stops the writing.
using Sink = std::function<bool(const char *data, qsizetype size)>;

struct Substitution {
    QList<PathStep> path; // from the root; the value found there is not written
    QByteArray bytes;     // but the Base64 string of these bytes,
    // or, when set, whatever this writes in its place (the text of a value at the depth of the path, for which
    // writeValue serves); false stops the writing.
    std::function<bool(const Sink &)> splice;
};

// The document cut into pieces. It holds references to the parts of the document (not copies), so the caller
// may let go of its own.
class Writer {
public:
    explicit Writer(const QJsonObject &root, const QList<Substitution> &substitutions = {});
    // The object as a value within a document, its members `indent` levels deep (1 for a member of the root, 2 for
    // an element of an array there): from its opening brace to its closing one, without what follows.
    Writer(const QJsonObject &value, int indent, const QList<Substitution> &substitutions);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Whether the document holds a number that is not finite; the text holds null in its place.
    bool holdsNonFiniteNumber() const;

    // Writes the whole text once, letting go of each part of the document when it is written. False when the
    // sink refused some bytes.
    bool write(const Sink &sink);

private:
    struct Plan;
    std::unique_ptr<Plan> m_plan;
};

// The whole text in memory, substitutions aside.
QByteArray text(const QJsonObject &root);

// Elements made and written together: a run of traces is about a hundred kilobytes of text.
inline constexpr qsizetype kElementsPerRun = 64;

// The text of an array of objects `indent` levels deep, from its "[" to its "]", whose elements are made by
// element(i) as they are written, side by side in runs of elementsPerRun, so that the array is never held whole: two
// runs per thread are made ahead of the file, so a list of large elements takes fewer per run. False when the
// sink refused some bytes.
// With an examiner, each run of elements, as the reader will read it back (a number that is not finite as null), is
// handed to examine(first, run) on the thread that made it, side by side with other runs; what that keeps of it is
// handed to take(first, kept) in order on the calling thread once the run's text is written.
struct RunExaminer {
    std::function<std::shared_ptr<void>(qsizetype first, const QList<QJsonObject> &run)> examine;
    std::function<void(qsizetype first, const std::shared_ptr<void> &kept)> take;
};
bool writeArray(qsizetype count, const std::function<QJsonObject(qsizetype)> &element, int indent, const Sink &sink,
                const RunExaminer &examine = {}, qsizetype elementsPerRun = kElementsPerRun);

// The same text for objects whose members are all texts, without making the objects: texts(i, values) fills the
// values of element i's members, one per key, in the order of `keys` (which need not be sorted).
bool writeTextObjects(qsizetype count, const QStringList &keys, const std::function<void(qsizetype, QString *)> &texts,
                      int indent, const Sink &sink);

// Whether the object holds a number that is not finite.
bool holdsNonFiniteNumber(const QJsonObject &object);

} // namespace IndentedJson
