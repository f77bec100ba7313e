#pragma once

#include "cadobjects.h"
#include "componentrecords.h"

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Component frames of a photo or layer as the recognition commands build and edit them: frames read from an
// answer of the recognition service, the strict merge of identical components into a layer's frames, the
// cells of the frame table and their edits, and the rows handed to the library's Detected tab.
namespace ComponentRecognition {

// Status of every frame made from an answer of the service.
inline const QString kRecognizedStatus = QStringLiteral("Recognized");
// The identical-component search keeps only boxes this sure and more than 2 pixels in each direction, and
// drops a box that covers at least half of the smaller of itself and an existing frame.
inline constexpr double kIdenticalMinimumConfidence = 0.98;
inline constexpr int kIdenticalMinimumSide = 3;
inline constexpr double kDuplicateOverlap = 0.5;
// No photograph is a million pixels across: a frame number beyond this (in either direction) reads as 0, so that
// a box's far corner always stays inside the integer range.
inline constexpr int kMaxFramePixel = 1000000;
// A reference designator, type or marking from the service is kept to this many characters, the last of them an
// ellipsis where the text was longer.
inline constexpr int kMaxFrameTextLength = 200;

// Columns of the frame table.
enum FrameColumn : int {
    ReferenceColumn = 0,
    TypeColumn,
    MarkingColumn,
    ConfidenceColumn,
    XColumn,
    YColumn,
    WidthColumn,
    HeightColumn,
    StatusColumn,
    FrameColumnCount
};

// One element of an answer's "components": the three texts (empty when missing or not text; cut to
// kMaxFrameTextLength), the confidence (0 when missing) and the box (x and y its top-left corner; each number
// rounded to the nearest integer, 0 when missing or beyond kMaxFramePixel), with the status "Recognized".
DetectedComponent frameOfAnswer(const QJsonObject &component);
// True for a box that cannot be a frame: a negative width or height.
bool isInvalidFrameBox(const QRect &box);
// Every element of the answer's "components", in order, except those whose box is invalid.
QList<DetectedComponent> framesOfAnswer(const QJsonObject &answer);
// The text cut to at most maxLength characters, the last of them an ellipsis where it was longer; never inside a
// character that takes two UTF-16 units.
QString cutText(const QString &text, qsizetype maxLength);

// True when the box covers at least half of the smaller of the two; a frame of no area never duplicates.
bool duplicatesFrame(const QRect &box, const QRect &frame);
// Appends each found component that is sure enough, large enough and duplicates no frame (those appended
// before it included); answers how many were appended.
int appendIdenticalComponents(QList<DetectedComponent> &frames, const QList<DetectedComponent> &found);

// The table's nine cell texts of a frame: texts as stored, confidence with 2 decimals, the box as integers.
QStringList frameCells(const DetectedComponent &frame);
// Writes an edited cell into the frame: texts as typed, the confidence as a number (0 when not one), x and y
// move the box keeping its size, width and height resize it keeping its corner (0 when not an integer or beyond
// kMaxFramePixel).
void applyFrameCell(DetectedComponent &frame, int column, const QString &text);

// One row of the library's Detected tab per frame, its index the frame's position.
QList<ComponentLibrary::DetectedPart> detectedPartsOf(const QList<DetectedComponent> &frames);

} // namespace ComponentRecognition
