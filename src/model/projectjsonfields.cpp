/*
 * Turns JSON values into Qt values and back for the project file's records. Scalar readers fetch a
 * value through field, test its JSON type and fall back to the default, and the point, rectangle
 * and list readers are built on them. A damaged list element thus becomes a default entry and the
 * list keeps its length. Rectangles pass through 64-bit arithmetic because their far edge can
 * leave the 32-bit range. Writers mirror the readers, and objectArray can spread its work over
 * several threads.
 */
#include "projectjsonfields.h"

#include "sidebyside.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ProjectJson {

namespace {

// The 32-bit limits are held as 64-bit numbers so that comparisons with sums such as left + width
// are made in 64 bits.
constexpr qint64 kIntMin = std::numeric_limits<qint32>::min();
constexpr qint64 kIntMax = std::numeric_limits<qint32>::max();

// A missing key gives an undefined value, for which isString, isDouble and isBool are all false.
// That is how the readers below reach their default without a separate test for the key.
QJsonValue field(const QJsonObject &object, const char *key) {
    return object.value(QLatin1String(key));
}

qint64 clampToInt(qint64 value) {
    return std::clamp(value, kIntMin, kIntMax);
}

} // namespace

// There is no conversion: the number 5 gives the default, not "5". An empty string that is present
// stays empty and is not replaced by the default.
QString text(const QJsonObject &object, const char *key, const QString &defaultValue) {
    const QJsonValue value = field(object, key);
    return value.isString() ? value.toString() : defaultValue;
}

QString sharedText(const QJsonObject &object, const char *key, const QString &defaultValue) {
    // Only short values are kept, and only so many: ids and free texts are mostly unique and stay copies.
    constexpr qsizetype kLongestShared = 40;
    constexpr qsizetype kMostShared = 256;
    // One set per thread, so lookups need no lock. It lives as long as the thread, which is why
    // both the text length and the number of entries are limited.
    thread_local QSet<QString> seen;
    QString value = text(object, key, defaultValue);
    if (value.isEmpty() || value.size() > kLongestShared)
        return value;
    // On a hit the text just read is dropped and the kept one returned, so equal values in many
    // records share one buffer.
    const auto found = seen.constFind(value);
    if (found != seen.cend())
        return *found;
    // Nothing is evicted. Once 256 texts are held, a new one is returned as an ordinary copy, and
    // the earlier ones go on being shared.
    if (seen.size() < kMostShared)
        seen.insert(value);
    return value;
}

double number(const QJsonObject &object, const char *key, double defaultValue) {
    const QJsonValue value = field(object, key);
    return value.isDouble() ? value.toDouble() : defaultValue;
}

bool flag(const QJsonObject &object, const char *key, bool defaultValue) {
    const QJsonValue value = field(object, key);
    return value.isBool() ? value.toBool() : defaultValue;
}

// Accepts 3 and 3.0, which are the same JSON number, and refuses 3.5 and 2147483648. A null result
// pointer is allowed for a mere test, and on failure the target is left untouched.
bool integerValue(const QJsonValue &value, qint32 *result) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range must be tested before the cast below, since converting a double that doesn't fit
    // into a 32-bit integer is undefined in C++. Both limits are exact as doubles.
    if (!std::isfinite(d) || std::floor(d) != d || d < double(kIntMin) || d > double(kIntMax))
        return false;
    if (result)
        *result = static_cast<qint32>(d);
    return true;
}

// A fraction is not rounded: 2.5 gives the default, as does a number out of range.
qint32 integer(const QJsonObject &object, const char *key, qint32 defaultValue) {
    qint32 result = defaultValue;
    return integerValue(field(object, key), &result) ? result : defaultValue;
}

QByteArray base64(const QJsonObject &object, const char *key) {
    const QJsonValue value = field(object, key);
    if (!value.isString())
        return QByteArray();
    // Qt's default decoding skips characters outside the Base64 alphabet, so damaged text gives
    // some bytes rather than an error. An empty result can mean a missing key, another type or an
    // empty string.
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// toObject gives an empty object for other types, so both lookups then fall back to 0. The
// coordinates fall back separately: {"x": 7} reads as (7, 0).
QPoint point(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    return QPoint(integer(object, "x", 0), integer(object, "y", 0));
}

QJsonObject pointObject(const QPoint &point) {
    QJsonObject object;
    object.insert(QStringLiteral("x"), point.x());
    object.insert(QStringLiteral("y"), point.y());
    return object;
}

QPointF realPoint(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    return QPointF(number(object, "x", 0.0), number(object, "y", 0.0));
}

QJsonObject realPointObject(const QPointF &point) {
    QJsonObject object;
    object.insert(QStringLiteral("x"), point.x());
    object.insert(QStringLiteral("y"), point.y());
    return object;
}

// For callers that must tell a missing point from a real (0, 0), which realPoint can't do. One bad
// coordinate rejects the whole point.
std::optional<QPointF> finiteRealPoint(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue x = object.value(QLatin1String("x"));
    const QJsonValue y = object.value(QLatin1String("y"));
    if (!x.isDouble() || !y.isDouble())
        return std::nullopt;
    const QPointF p(x.toDouble(), y.toDouble());
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}

// Keeps one entry per element, so indexes still match the file: [{"x": 1, "y": 2}, null] gives (1,
// 2) and (0, 0).
QList<QPoint> pointList(const QJsonValue &value) {
    const QJsonArray array = value.toArray();
    QList<QPoint> points;
    points.reserve(array.size());
    for (const QJsonValue &element : array)
        points.append(point(element));
    return points;
}

QJsonArray pointArray(const QList<QPoint> &points) {
    QJsonArray array;
    for (const QPoint &p : points)
        array.append(pointObject(p));
    return array;
}

QList<QPointF> realPointList(const QJsonValue &value) {
    const QJsonArray array = value.toArray();
    QList<QPointF> points;
    points.reserve(array.size());
    for (const QJsonValue &element : array)
        points.append(realPoint(element));
    return points;
}

QJsonArray realPointArray(const QList<QPointF> &points) {
    QJsonArray array;
    for (const QPointF &p : points)
        array.append(realPointObject(p));
    return array;
}

QJsonArray objectArray(qsizetype count, const std::function<QJsonObject(qsizetype)> &write, qsizetype run) {
    QJsonArray array;
    if (count <= run) {
        for (qsizetype i = 0; i < count; ++i)
            array.append(write(i));
        return array;
    }
    // Sized in advance so that each call assigns its own slot. No slot moves during the work, and
    // the order follows the index whichever thread finishes first.
    std::vector<QJsonObject> objects(static_cast<size_t>(count));
    SideBySide::forEach(
        count, [&](qsizetype i) { objects[size_t(i)] = write(i); }, run);
    // The array is filled on the calling thread after forEach returns, so this step relies on the
    // slots being complete by then.
    for (QJsonObject &object : objects)
        array.append(std::move(object));
    return array;
}

// QRect stores inclusive corners, hence the - 1: x 10 and width 5 give right 14. With x 2147483640
// and width 100 the right edge is cut to 2147483647, leaving a width of 8. With x -2147483648 and
// width 0 it would be -2147483649, so the null rectangle is returned.
QRect clampedRect(qint64 x, qint64 y, qint64 width, qint64 height) {
    const qint64 left = clampToInt(x);
    const qint64 top = clampToInt(y);
    const qint64 right = left + width - 1;
    const qint64 bottom = top + height - 1;
    // An empty rectangle past the lower end cannot keep its corner; it stays empty.
    if (right < kIntMin || bottom < kIntMin)
        return QRect();
    return QRect(QPoint(int(left), int(top)), QPoint(int(clampToInt(right)), int(clampToInt(bottom))));
}

QRect rect(const QJsonObject &object) {
    return clampedRect(integer(object, "x", 0), integer(object, "y", 0), integer(object, "width", 0),
                       integer(object, "height", 0));
}

// Uses the same edge formula as clampedRect but without cutting, so a caller can find out
// beforehand whether rect would alter the stored values.
bool rectFits(const QJsonObject &object) {
    const qint64 right = qint64(integer(object, "x", 0)) + integer(object, "width", 0) - 1;
    const qint64 bottom = qint64(integer(object, "y", 0)) + integer(object, "height", 0) - 1;
    return right >= kIntMin && right <= kIntMax && bottom >= kIntMin && bottom <= kIntMax;
}

// Adds the four keys to an object that may already hold other fields, replacing those of the same
// name. Corners 10 and 14 give width 5 again, the reverse of clampedRect.
void insertRect(QJsonObject *object, const QRect &rect) {
    // Width and height from the corners in 64 bits: QRect's own arithmetic is 32-bit.
    object->insert(QStringLiteral("x"), rect.left());
    object->insert(QStringLiteral("y"), rect.top());
    object->insert(QStringLiteral("width"), qint64(rect.right()) - rect.left() + 1);
    object->insert(QStringLiteral("height"), qint64(rect.bottom()) - rect.top() + 1);
}

QRect rectObject(const QJsonValue &value) {
    return rect(value.toObject());
}

QJsonObject rectToObject(const QRect &rect) {
    QJsonObject object;
    insertRect(&object, rect);
    return object;
}

// An element that is no object becomes the null rectangle: its left is 0 and its right 0 + 0 - 1 =
// -1.
QList<QRect> rectList(const QJsonValue &value) {
    const QJsonArray array = value.toArray();
    QList<QRect> rects;
    rects.reserve(array.size());
    for (const QJsonValue &element : array)
        rects.append(rectObject(element));
    return rects;
}

QJsonArray rectArray(const QList<QRect> &rects) {
    QJsonArray array;
    for (const QRect &r : rects)
        array.append(rectToObject(r));
    return array;
}

} // namespace ProjectJson
