#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

// What the Board Outline editor edits, without any widget: the contours of a copy of the Board Outline layer as
// vertex lists with corner treatments (layer pixels), the NPTH holes, the selection, the editor's own clipboard
// and undo, and the traces the contours make after every edit. Every operation that can be refused checks its
// result first and, when refused, leaves the model, the selection and the undo steps as they were.
namespace Gerber {

enum class OutlineEditorTool {
    None = 0,
    RectangleCutout = 1,
    EdgeNotch = 2,
    CircleCutout = 3,
    PolygonCutout = 4,
    DrawNpth = 5,
    ResizeNpth = 6,
    MoveNpth = 7,
    PasteCutout = 8,
    PasteNpth = 9,
};

enum class OutlineClipboardKind { None = 0, Cutout = 1, Npth = 2 };

// Which corners a corner treatment goes to.
enum class OutlineCornerScope { CurrentContour = 0, CurrentVertex = 1, AllContours = 2 };

// The vertices of a circle of that radius in millimetres around a centre in millimetres: fine enough that no
// chord strays more than about 2 micrometres, 64 to 4096 of them.
int outlineCircleVertexCount(double radiusMillimeters);
QList<OutlineControl> outlineCircleContour(const ProjectImage &layer, const QPointF &centerMillimeters,
                                           double radiusMillimeters);

class OutlineEditorModel {
public:
    using Contour = QList<OutlineControl>;

    static constexpr qsizetype kMaximumUndoSteps = 50;
    static constexpr qsizetype kMinimumVertices = 3;
    static constexpr qsizetype kMaximumVertices = 10000;

    // An undo step: the three lists, shared with the model until the next change detaches them.
    struct Snapshot {
        QList<Contour> contours;
        QStringList contourTraceIds;
        QList<MechanicalHole> holes;
    };

    // What one contour looks like after the last refresh: its treated corners when they could be made, else its
    // raw vertices (closed) drawn as refused.
    struct ContourPreview {
        QPolygonF points;
        bool styled = true;
    };

    explicit OutlineEditorModel(const ProjectImage &layer);

    const ProjectImage &layer() const { return m_layer; }
    const QList<Contour> &contours() const { return m_contours; }
    const QStringList &contourTraceIds() const { return m_contourTraceIds; }
    const QList<MechanicalHole> &holes() const { return m_holes; }
    const QList<CADTrace> &resultTraces() const { return m_resultTraces; }
    const QList<ContourPreview> &previews() const { return m_previews; }
    // The first corner-treatment problem of the last refresh.
    const QString &pendingError() const { return m_pendingError; }

    // Millimetres per pixel along the image axes.
    double sx() const { return m_sx; }
    double sy() const { return m_sy; }
    double safeSx() const;
    double safeSy() const;

    // The turn that levels the board on screen, in the layer's pixel axes (clockwise degrees, 0 without one). The
    // editor measures, sizes and shifts along the board's axes, which are the image axes turned by it.
    void setBoardTurnDegrees(double degrees);
    double boardTurnDegrees() const { return m_boardTurnDegrees; }
    // A layer point in the layer's millimetres (origin at its control point) along the board's axes, and back.
    QPointF boardMillimeters(const QPointF &pixel) const;
    QPointF pixelFromBoardMillimeters(const QPointF &millimeters) const;
    // Millimetres along the board's axes as millimetres along the image axes (the same origin).
    QPointF layerMillimetersFromBoard(const QPointF &millimeters) const;
    // A pixel point scaled to millimetres (sx, sy) without an origin, along the board's axes, and back.
    QPointF boardAxes(const QPointF &pixel) const;
    QPointF pixelFromBoardAxes(const QPointF &millimeters) const;

    // The selection; every operation checks it against the lists.
    int currentContour() const { return m_currentContour; }
    int currentVertex() const { return m_currentVertex; }
    void setCurrentContour(int contour) { m_currentContour = contour; }
    void setCurrentVertex(int vertex) { m_currentVertex = vertex; }
    bool hasCurrentContour() const;
    bool hasValidSelection() const;
    const Contour *currentContourVertices() const;

    // Undo: at most 50 steps, no redo.
    void pushUndo();
    bool undo();
    int undoDepth() const { return int(m_undoStack.size()); }
    const QList<Snapshot> &undoStack() const { return m_undoStack; }

    // Rebuilds the traces and previews; contours unchanged since the last refresh are not treated again.
    void refresh();
    // The corner problem of the last refresh, then the outline and the holes.
    bool validate(QString *error = nullptr) const;

    // The contour whose first vertex lies inside no other contour (vertex polygons, even-odd).
    bool isOuterContour(int contour) const;
    // The single outer contour, or -1 when none or several are outer.
    int outerContourIndex() const;
    // The bounding box of the current contour's vertices in millimetres along the board's axes.
    QRectF contourExtent() const;

    // Contour edits. Each refusal leaves everything as it was and gives its reason.
    bool insertCutout(const Contour &contour, QString *error = nullptr);
    bool applyEdgeNotch(const QPointF &start, const QPointF &end, double pickTolerance, QString *error = nullptr);
    bool convertCutoutToNotch(QString *error = nullptr);
    // Inserts a sharp vertex after `index` of the current contour and selects it; nothing at 10000 vertices.
    bool insertVertex(int index, const QPointF &point);
    bool shiftContours(double dxMillimeters, double dyMillimeters, bool allContours);
    bool moveCurrentVertex(const QPointF &point);
    // Moves one vertex of the current contour while its handle is dragged: no undo step of its own.
    void dragVertex(int vertex, const QPointF &point);
    bool removeCurrentVertex();
    bool applyCorners(const QString &style, double sizeMillimeters, OutlineCornerScope scope);
    // Scales the current contour to the size (millimetres along the board's axes), keeping the anchor: 0 centre,
    // 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
    bool resizeCurrentContour(double widthMillimeters, double heightMillimeters, int anchor);
    bool deleteCurrentCutout();

    // NPTH holes: a changed list is taken only when every hole lies in board material; deleting is not checked.
    static MechanicalHole makeHole(const QPointF &center, double diameterMillimeters);
    bool commitHoles(const QList<MechanicalHole> &candidate, QString *error = nullptr);
    bool deleteHole(int index);

    // The editor's own clipboard.
    bool copyCurrentCutout();
    bool copyHole(int index);
    OutlineClipboardKind clipboardKind() const { return m_clipboardKind; }
    const Contour &clipboardContour() const { return m_clipboardContour; }
    QPointF clipboardAnchor() const { return m_clipboardAnchor; }
    double clipboardDiameter() const { return m_clipboardDiameter; }

private:
    struct RefreshCache {
        Contour contour; // shares the contour it was made from while that is unchanged
        QString id;
        CADTrace trace;
        ContourPreview preview;
        QString error;
        bool valid = false;
    };

    bool treatCorners(int index, const Contour &contour, const QString &id, CADTrace *trace, QString *error) const;
    bool checkCandidate(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes, QString *error) const;
    void clampSelection();

    ProjectImage m_layer;
    QHash<QString, qsizetype> m_layerTraceById; // first trace of the layer with each id
    double m_sx = 0.0;
    double m_sy = 0.0;
    double m_boardTurnDegrees = 0.0;
    QTransform m_boardTurn;   // image axes to board axes
    QTransform m_boardUnturn; // and back
    QList<Contour> m_contours;
    QStringList m_contourTraceIds;
    QList<MechanicalHole> m_holes;
    QList<Snapshot> m_undoStack;
    QList<CADTrace> m_resultTraces;
    QList<ContourPreview> m_previews;
    QList<RefreshCache> m_cache;
    QString m_pendingError;
    int m_currentContour = 0;
    int m_currentVertex = 0;
    OutlineClipboardKind m_clipboardKind = OutlineClipboardKind::None;
    Contour m_clipboardContour;
    QPointF m_clipboardAnchor;
    double m_clipboardDiameter = 0.0;
};

} // namespace Gerber
