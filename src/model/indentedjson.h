#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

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

struct Substitution {
    QList<PathStep> path; // from the root; the value found there is not written
    QByteArray bytes;     // but the Base64 string of these bytes
};

// Where the text goes, in order: false stops the writing.
using Sink = std::function<bool(const char *data, qsizetype size)>;

// The document cut into pieces. It holds references to the parts of the document (not copies), so the caller
// may let go of its own.
class Writer {
public:
    explicit Writer(const QJsonObject &root, const QList<Substitution> &substitutions = {});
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

} // namespace IndentedJson
