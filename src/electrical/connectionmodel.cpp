#include "connectionmodel.h"

#include "sha256.h"

#include <algorithm>
#include <string>

#include <vector>

namespace Electrical {

QList<ConnectionKind> connectionKinds() {
    QList<ConnectionKind> kinds;
    for (int k = 0; k < kConnectionKindCount; ++k) {
        if (static_cast<ConnectionKind>(k) != ConnectionKind::Foreign)
            kinds.append(static_cast<ConnectionKind>(k));
    }
    return kinds;
}

QString segmentTerminal(int segmentIndex) {
    // The terminals of the first segments are made once and shared by every record that names them, so that a
    // record holds no terminal text of its own.
    static constexpr int kShared = 1024;
    static const std::vector<QString> shared = [] {
        std::vector<QString> texts(kShared);
        for (int i = 0; i < kShared; ++i)
            texts[size_t(i)] = kTerminalSegmentPrefix + QString::number(i);
        return texts;
    }();
    if (segmentIndex >= 0 && segmentIndex < kShared)
        return shared[size_t(segmentIndex)];
    return kTerminalSegmentPrefix + QString::number(segmentIndex);
}

QString objectKeyOfTypeText(const QString &objectTypeText, const QString &layerId, const QString &objectId) {
    return objectTypeText + kKeySeparator + layerId + kKeySeparator + objectId;
}

QString objectKey(ObjectKind objectType, const QString &layerId, const QString &objectId) {
    return objectKeyOfTypeText(connectionObjectTypeText(objectType), layerId, objectId);
}

QString objectKey(const ObjectRef &object) {
    return objectKey(object.kind, object.layerId, object.objectId);
}

QString firstObjectKey(const ElectricalConnection &connection) {
    return objectKeyOfTypeText(firstObjectTypeText(connection), connection.first.layerId, connection.first.objectId);
}

QString secondObjectKey(const ElectricalConnection &connection) {
    return objectKeyOfTypeText(secondObjectTypeText(connection), connection.second.layerId, connection.second.objectId);
}

namespace {

// The bytes a digest is taken of, built in a buffer that only grows: a rebuild builds thousands of ids, and a
// string resized part by part would clear every byte it adds before it is written.
class KeyBytes {
public:
    void clear() { m_size = 0; }
    const char *data() const { return m_bytes.data(); }
    size_t size() const { return m_size; }
    void push(char byte) { *room(1) = byte; }
    // The UTF-8 bytes of the text; plain ASCII, which every id and key is in practice, without an encoder.
    void appendUtf8(QStringView text) {
        const char16_t *units = text.utf16();
        const size_t size = size_t(text.size());
        char *out = room(size);
        size_t i = 0;
        for (; i < size && units[i] < 0x80; ++i)
            out[i] = char(units[i]);
        if (i < size) {
            m_size -= size - i;
            const QByteArray rest = text.mid(qsizetype(i)).toUtf8();
            std::copy(rest.cbegin(), rest.cend(), room(size_t(rest.size())));
        }
    }

private:
    // Room for `more` bytes at the end, counted as written.
    char *room(size_t more) {
        if (m_size + more > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + more + 64));
        char *at = m_bytes.data() + m_size;
        m_size += more;
        return at;
    }
    std::string m_bytes;
    size_t m_size = 0;
};

QString hexId(const QString &prefix, const KeyBytes &bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const Sha256::Digest digest = Sha256::digest(bytes.data(), bytes.size());
    QString id(prefix.size() + 20, Qt::Uninitialized);
    QChar *out = id.data();
    for (qsizetype i = 0; i < prefix.size(); ++i)
        *out++ = prefix.at(i);
    for (int i = 0; i < 10; ++i) {
        *out++ = QLatin1Char(kHex[digest[size_t(i)] >> 4]);
        *out++ = QLatin1Char(kHex[digest[size_t(i)] & 0xf]);
    }
    return id;
}

// One buffer per thread: a rebuild builds thousands of ids.
KeyBytes &keyBuffer() {
    thread_local KeyBytes buffer;
    buffer.clear();
    return buffer;
}

} // namespace

QString digestId(const QString &prefix, const QString &text) {
    KeyBytes &bytes = keyBuffer();
    bytes.appendUtf8(text);
    return hexId(prefix, bytes);
}

namespace {

// The separator is below U+0080: one byte of UTF-8, so the bytes are those of the joined text.
template <typename Parts> QString digestIdOfParts(const QString &prefix, const Parts &parts, QChar separator) {
    KeyBytes &bytes = keyBuffer();
    bool first = true;
    for (const auto &part : parts) {
        if (!first)
            bytes.push(char(separator.unicode()));
        first = false;
        bytes.appendUtf8(part);
    }
    return hexId(prefix, bytes);
}

template <typename Parts> QString connectionIdOf(const Parts &keyParts) {
    static const QString prefix = QStringLiteral("connection_");
    return digestIdOfParts(prefix, keyParts, kKeySeparator);
}

} // namespace

QString digestIdOfJoined(const QString &prefix, const QStringList &parts, QChar separator) {
    Q_ASSERT(separator.unicode() < 0x80);
    return digestIdOfParts(prefix, parts, separator);
}

QString connectionIdFor(const QStringList &keyParts) {
    return connectionIdOf(keyParts);
}

QString connectionIdFor(std::initializer_list<QStringView> keyParts) {
    return connectionIdOf(keyParts);
}

bool sameRecordFields(const ElectricalConnection &x, const ElectricalConnection &y) {
    return x.id == y.id && x.kind == y.kind && x.first == y.first && x.first_terminal == y.first_terminal &&
           x.second == y.second && x.second_terminal == y.second_terminal && x.foreign_texts == y.foreign_texts;
}

bool isCompleteConnection(const ElectricalConnection &connection) {
    return !connection.id.isEmpty() && !connection.first.objectId.isEmpty() && !connection.second.objectId.isEmpty();
}

} // namespace Electrical
