#include "connectionmodel.h"

#include "sha256.h"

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

// The UTF-8 bytes of the text appended to the buffer; plain ASCII, which every id and key is in practice, without
// an encoder.
void appendUtf8(std::string &buffer, QStringView text) {
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    const size_t start = buffer.size();
    buffer.resize(start + size_t(size));
    char *out = buffer.data() + start;
    qsizetype i = 0;
    for (; i < size && units[i] < 0x80; ++i)
        out[i] = char(units[i]);
    if (i < size) {
        buffer.resize(start + size_t(i));
        const QByteArray rest = text.mid(i).toUtf8();
        buffer.append(rest.constData(), size_t(rest.size()));
    }
}

QString hexId(const QString &prefix, const std::string &bytes) {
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
std::string &keyBuffer() {
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

} // namespace

QString digestId(const QString &prefix, const QString &text) {
    std::string &bytes = keyBuffer();
    appendUtf8(bytes, text);
    return hexId(prefix, bytes);
}

namespace {

// The separator is below U+0080: one byte of UTF-8, so the bytes are those of the joined text.
template <typename Parts> QString digestIdOfParts(const QString &prefix, const Parts &parts, QChar separator) {
    std::string &bytes = keyBuffer();
    bool first = true;
    for (const auto &part : parts) {
        if (!first)
            bytes.push_back(char(separator.unicode()));
        first = false;
        appendUtf8(bytes, part);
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
