#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// Lenient readers and small writers shared by the project-file record converters. A missing key or a value of
// another JSON type reads as the given default; none of them fails.
namespace ProjectJson {

QString text(const QJsonObject &object, const char *key, const QString &defaultValue = QString());
// The same for a field whose few values repeat across a board's records (a status, a layer id): a short value
// already read on this thread is handed out as that text, sharing its data, instead of as a new copy.
QString sharedText(const QJsonObject &object, const char *key, const QString &defaultValue = QString());
double number(const QJsonObject &object, const char *key, double defaultValue);
bool flag(const QJsonObject &object, const char *key, bool defaultValue);
qint32 integer(const QJsonObject &object, const char *key, qint32 defaultValue);
// A JSON number holding a whole value inside the signed 32-bit range.
bool integerValue(const QJsonValue &value, qint32 *result);
QByteArray base64(const QJsonObject &object, const char *key);

// {"x", "y"} of integers, each 0 when missing; anything but an object is (0, 0).
QPoint point(const QJsonValue &value);
QJsonObject pointObject(const QPoint &point);
// {"x", "y"} of numbers, each 0 when missing; anything but an object is (0, 0).
QPointF realPoint(const QJsonValue &value);
QJsonObject realPointObject(const QPointF &point);
// Set only when the value is an object whose "x" and "y" are finite numbers.
std::optional<QPointF> finiteRealPoint(const QJsonValue &value);

QList<QPoint> pointList(const QJsonValue &value);
QJsonArray pointArray(const QList<QPoint> &points);
QList<QPointF> realPointList(const QJsonValue &value);
QJsonArray realPointArray(const QList<QPointF> &points);

// "x", "y", "width", "height" of integers. A rectangle whose far edge would leave the 32-bit range is cut
// at that range, since QRect cannot hold it.
QRect rect(const QJsonObject &object);
// True when the stored rectangle can be represented without cutting it.
bool rectFits(const QJsonObject &object);
void insertRect(QJsonObject *object, const QRect &rect);
QRect rectObject(const QJsonValue &value);
QJsonObject rectToObject(const QRect &rect);
QList<QRect> rectList(const QJsonValue &value);
QJsonArray rectArray(const QList<QRect> &rects);

// write(i) for every i below count as one array in order, written side by side on the thread pool in runs of
// `run` records (a list no longer than one run is written in place). The writer must only read what it is given.
QJsonArray objectArray(qsizetype count, const std::function<QJsonObject(qsizetype)> &write, qsizetype run = 64);

// A rectangle from 64-bit values: a far edge beyond the 32-bit range is cut there; an empty rectangle whose
// far edge lies below that range becomes the null rectangle.
QRect clampedRect(qint64 x, qint64 y, qint64 width, qint64 height);

} // namespace ProjectJson
