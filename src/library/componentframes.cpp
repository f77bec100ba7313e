/*
 * Turns a recognition answer into component frames, merges further finds into an existing list,
 * and converts frames to table cells and back. An answer flows from framesOfAnswer through
 * frameOfAnswer, which limits texts with cutText and numbers with framePixel; applyFrameCell uses
 * the same framePixel, so typed and received box numbers obey one limit. The functions share no
 * state: the caller owns the frame list and passes it in.
 */
#include "componentframes.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace ComponentRecognition {

namespace {

// Rounding comes before the limit check: 1000000.4 becomes 1000000 and is kept, 1000000.5 becomes
// 1000001 and reads as 0. The check must precede the int conversion, which is undefined for NaN
// and for values outside the int range.
int framePixel(double number) {
    number = std::round(number);
    return std::isfinite(number) && std::abs(number) <= kMaxFramePixel ? int(number) : 0;
}

// Area of a box in square pixels; a box without positive width and height has none.
qint64 area(const QRect &box) {
    return box.width() > 0 && box.height() > 0 ? qint64(box.width()) * box.height() : 0;
}

// Length of the overlap of [start, start + length) and [otherStart, otherStart + otherLength), in 64 bits so
// that boxes near the ends of the integer range cannot overflow.
qint64 overlap(int start, int length, int otherStart, int otherLength) {
    const qint64 from = std::max<qint64>(start, otherStart);
    const qint64 to = std::min<qint64>(qint64(start) + length, qint64(otherStart) + otherLength);
    return std::max<qint64>(0, to - from);
}

} // namespace

QString cutText(const QString &text, qsizetype maxLength) {
    if (text.size() <= maxLength)
        return text;
    if (maxLength < 1)
        return QString();
    qsizetype kept = maxLength - 1;
    // The unit at kept - 1 would lose its low half, so it goes too: with maxLength 5 and a pair
    // starting at index 3, three units and the ellipsis remain.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

DetectedComponent frameOfAnswer(const QJsonObject &component) {
    const auto text = [&component](const char *name) {
        return cutText(component.value(QLatin1String(name)).toString(), kMaxFrameTextLength);
    };
    DetectedComponent frame;
    frame.reference_designator = text("reference_designator");
    frame.component_type = text("component_type");
    frame.value_or_marking = text("value_or_marking");
    frame.confidence = component.value(QStringLiteral("confidence")).toDouble(0.0);
    // A missing box gives an empty object and so the rectangle (0, 0, 0, 0), which
    // isInvalidFrameBox lets through.
    const QJsonObject box = component.value(QStringLiteral("bounding_box")).toObject();
    const auto number = [&box](const char *name) { return framePixel(box.value(QLatin1String(name)).toDouble(0.0)); };
    frame.rect = QRect(number("x"), number("y"), number("width"), number("height"));
    frame.status = kRecognizedStatus;
    return frame;
}

bool isInvalidFrameBox(const QRect &box) {
    return box.width() < 0 || box.height() < 0;
}

QList<DetectedComponent> framesOfAnswer(const QJsonObject &answer) {
    QList<DetectedComponent> frames;
    const QJsonArray components = answer.value(QStringLiteral("components")).toArray();
    frames.reserve(components.size());
    for (const QJsonValue &component : components) {
        // An element that is not an object reads as an empty one and still yields a frame, with
        // empty texts and a zero box.
        DetectedComponent frame = frameOfAnswer(component.toObject());
        if (!isInvalidFrameBox(frame.rect))
            frames.append(std::move(frame));
    }
    return frames;
}

bool duplicatesFrame(const QRect &box, const QRect &frame) {
    const qint64 smaller = std::min(area(box), area(frame));
    if (smaller <= 0)
        return false;
    // A 10 x 10 box at (0, 0) and a 20 x 20 frame at (5, 0) share 5 x 10 = 50; the smaller area is
    // 100, so the ratio 0.5 just counts as a duplicate.
    const qint64 common = overlap(box.x(), box.width(), frame.x(), frame.width()) *
                          overlap(box.y(), box.height(), frame.y(), frame.height());
    return double(common) / double(smaller) >= kDuplicateOverlap;
}

int appendIdenticalComponents(QList<DetectedComponent> &frames, const QList<DetectedComponent> &found) {
    int added = 0;
    for (const DetectedComponent &component : found) {
        if (component.confidence < kIdenticalMinimumConfidence || component.rect.width() < kIdenticalMinimumSide ||
            component.rect.height() < kIdenticalMinimumSide)
            continue;
        // The list grows during the loop, so of two overlapping finds the earlier one wins,
        // whatever their confidences.
        const bool duplicate = std::any_of(frames.cbegin(), frames.cend(), [&component](const DetectedComponent &f) {
            return duplicatesFrame(component.rect, f.rect);
        });
        if (duplicate)
            continue;
        frames.append(component);
        ++added;
    }
    return added;
}

// The order must follow FrameColumn, since a text's position is its column. Rounding is lossy:
// 0.987 shows as 0.99, and applyFrameCell would store 0.99 if that text came back.
QStringList frameCells(const DetectedComponent &frame) {
    return {frame.reference_designator,
            frame.component_type,
            frame.value_or_marking,
            QString::number(frame.confidence, 'f', 2),
            QString::number(frame.rect.x()),
            QString::number(frame.rect.y()),
            QString::number(frame.rect.width()),
            QString::number(frame.rect.height()),
            frame.status};
}

void applyFrameCell(DetectedComponent &frame, int column, const QString &text) {
    bool whole = false;
    const qlonglong typed = text.trimmed().toLongLong(&whole);
    // Text such as "12.5" is not a whole number and gives 0, while " 40 " gives 40.
    const int number = whole ? framePixel(double(typed)) : 0;
    switch (column) {
    case ReferenceColumn:
        frame.reference_designator = text;
        break;
    case TypeColumn:
        frame.component_type = text;
        break;
    case MarkingColumn:
        frame.value_or_marking = text;
        break;
    case ConfidenceColumn: {
        bool ok = false;
        const double confidence = text.trimmed().toDouble(&ok);
        frame.confidence = ok && std::isfinite(confidence) ? confidence : 0.0;
        break;
    }
    case XColumn:
        frame.rect.moveLeft(number);
        break;
    case YColumn:
        frame.rect.moveTop(number);
        break;
    case WidthColumn:
        frame.rect.setWidth(number);
        break;
    case HeightColumn:
        frame.rect.setHeight(number);
        break;
    case StatusColumn:
        frame.status = text;
        break;
    default:
        break;
    }
}

QList<ComponentLibrary::DetectedPart> detectedPartsOf(const QList<DetectedComponent> &frames) {
    QList<ComponentLibrary::DetectedPart> parts;
    parts.reserve(frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const DetectedComponent &frame = frames.at(i);
        ComponentLibrary::DetectedPart part;
        // The index leads back to the frame only while the list keeps its order; box and status
        // are not passed on.
        part.detected_index = int(i);
        part.reference_designator = frame.reference_designator;
        part.component_type = frame.component_type;
        part.value_or_marking = frame.value_or_marking;
        part.confidence = frame.confidence;
        parts.append(part);
    }
    return parts;
}

} // namespace ComponentRecognition
