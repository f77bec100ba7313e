#pragma once

#include "componentrecords.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

class CADProject;
class ProjectImage;

// The board as the clean view draws it: every CAD layer of a refilled copy of the project mapped into one frame
// of millimetres whose origin is the top-left corner of the Board Outline's bounding box (X right, Y down).
// Building it never changes the project; it uses QtCore and QtGui only, so it runs on a worker thread.
namespace PcbBoardView {

// How the points of one CAD layer reach the board frame.
struct LayerMapping {
    QTransform transform;   // the layer's synchronization transform, or the identity
    QPointF origin;         // top-left corner of the Board Outline in the calibrated frame
    double scale = 1.0;     // millimetres per unit of the calibrated frame (the Board Outline's)
    QTransform calibration; // the layer's directional calibration in the synchronized frame, then the levelling

    QPointF map(const QPointF &layerPixel) const;
    QList<QPointF> mapPolygon(const QPolygonF &layerPixels) const;
    // The affine transform that agrees with map at the layer points (0, 0), (1, 0) and (0, 1).
    QTransform affine() const;
};

struct BoardTrace {
    QString id;
    QList<QPointF> points; // at least two
    double widthMm = 0.0;
};

// A standalone pad, a placed component's pad or a copper area.
struct BoardShape {
    QString id;
    QString ownerId;   // the placed component of a component pad
    QString pinNumber; // empty for copper areas
    QList<QPointF> polygon;
    QPainterPath fillPath; // copper areas only: the copper actually poured
    bool unfilled = false; // the fill is not ready: only the outline is shown
};

struct BoardVia {
    QString id;
    QString linkId;
    QPointF center;
    double diameterMm = 0.0;
    double drillMm = 0.0;
};

struct BoardHole {
    QString id;
    QPointF center;
    double diameterMm = 0.0;
};

struct BoardComponent {
    QString id;
    QString referenceDesignator;
    QList<QPointF> body; // empty when the footprint has no body size
    QList<BoardShape> pads;
};

struct BoardLayer {
    QString id;
    QString type;
    QString side;
    int index = 0;
    bool visible = true;
    QString color; // as stored, unchecked
    double opacity = 1.0;
    QList<BoardTrace> traces;
    QList<BoardShape> pads;
    QList<BoardShape> copperAreas;
    QList<BoardVia> vias;
    QList<BoardComponent> components;
};

struct BoardIssue {
    QString layerId;
    QString objectId;
    QString reason;
    QString hint;
    bool isError = true;
    QList<QPointF> polygon;
};

struct BoardSnapshot {
    QSizeF sizeMm;
    QList<BoardLayer> layers;
    QList<BoardHole> holes;
    QList<BoardIssue> issues;
};

// What explainFillIssue needs to know of the object a fill message concerns.
struct FillIssueContext {
    BoardSnapshot *snapshot = nullptr;
    QString layerId;
    QString objectId;
    QList<QPointF> polygon;
};

// Refills every copper area of a copy of the project and maps the copy's CAD layers into the board frame. On
// failure returns nothing and writes the message (the error text is cleared first).
std::optional<BoardSnapshot> buildBoardSnapshot(const CADProject &project, QString *errorText = nullptr);

// Appends the issue of one fill message, with the reason and hint the list shows.
void explainFillIssue(const FillIssueContext &context, const QString &message, bool isError);

// A footprint pad's copper in footprint millimetres.
QPainterPath footprintPadPath(const ComponentLibrary::FootprintPad &pad);

// A path of a placed component's footprint frame, flattened, in the board frame.
QList<QPointF> componentPathToBoard(const ProjectImage &layer, const ComponentLibrary::ComponentInstance &instance,
                                    const QPainterPath &path, const LayerMapping &mapping);

} // namespace PcbBoardView
