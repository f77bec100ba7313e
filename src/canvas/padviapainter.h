#pragma once

#include "canvasobjectmarks.h"
#include "canvaspaintframe.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <memory>

class LayerSpatialIndex;
class ProjectImage;
class QPainter;
struct CADVia;

// The standalone SMD pads, the VIAs with their drills, the NPTH holes of a Board Outline layer and the previews
// of the VIA array tools, painted over the traces of the active layer. Pads and VIAs are built into render items
// (widget coordinates) first and then painted in one pass, pads before VIAs.

struct PadRenderItem {
    QPainterPath path;
    QColor fill;
    QColor outline;
    double outlineWidth = 2.0;
};

struct ViaRenderItem {
    QPainterPath path;
    QColor fill;
    QColor outline;
    double outlineWidth = 2.0;
    bool hasDrill = false;
    QPainterPath drillPath;
    QColor drillFill;
    QColor drillOutline;
    double drillOutlineWidth = 1.0;
};

struct PadViaRenderItems {
    QList<PadRenderItem> pads;
    QList<ViaRenderItem> vias;
};

// The VIAs of the three VIA array previews that are running (an empty list for one that is not), in layer
// pixels of the active layer, and the centre of a running circular array.
struct ViaPatternPreviews {
    QList<CADVia> linear;
    QList<CADVia> rectangular;
    QList<CADVia> circular;
    bool hasCircularCentre = false;
    QPointF circularCentre; // layer pixels
};

// One item per pad and per VIA of the layer that can reach the widget, in list order, coloured by selection,
// network highlight (blinking while the canvas's highlight blinks) and electrical markers. Pads are looked up
// through the index when one is given; VIAs are culled by their centre and size.
PadViaRenderItems buildPadViaRenderItems(const ProjectImage &layer, const CanvasPaintFrame &frame,
                                         const CanvasObjectMarks &marks, LayerSpatialIndex *index = nullptr);

// Each pad, then each VIA followed by its drill: filled, outlined with a square-capped, bevel-joined pen.
void paintPadViaItems(QPainter &painter, const QList<PadRenderItem> &pads, const QList<ViaRenderItem> &vias);

// The NPTH holes of a layer of manufacturing type "BOARD_OUTLINE": axis-aligned ellipses of the hole diameter in
// the layer's millimetres along x and along y.
void paintMechanicalHoles(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame);

// The shapes of the preview VIAs and their pictures, kept from one paint to the next while the view's scale and
// the layer's calibration stay: panning and new array settings reuse them. The canvas keeps one.
class ViaPreviewStampCache {
public:
    ViaPreviewStampCache();
    ~ViaPreviewStampCache();
    ViaPreviewStampCache(const ViaPreviewStampCache &) = delete;
    ViaPreviewStampCache &operator=(const ViaPreviewStampCache &) = delete;

    void clear();
    qsizetype spriteCount() const;

private:
    friend void paintViaPatternPreview(QPainter &, const ProjectImage &, const QList<CADVia> &,
                                       const CanvasPaintFrame &, ViaPreviewStampCache *);
    struct Private;
    std::unique_ptr<Private> d;
};

// The VIAs one VIA array would create: dashed cyan circles with crosses and their drills. Only the VIAs that reach
// the repainted part of the widget are drawn, each from one shape per VIA size, stroked once; small ones are copied
// from a picture of that shape rendered at the VIA's place within its pixel (to an eighth of a pixel). Without a
// cache the shapes live for this paint only.
void paintViaPatternPreview(QPainter &painter, const ProjectImage &layer, const QList<CADVia> &vias,
                            const CanvasPaintFrame &frame, ViaPreviewStampCache *cache = nullptr);

// The same picture with every VIA built and stroked on its own, none left out: for a view that does not keep
// shapes alike from place to place, and the reference the preview above is held to.
void paintViaPatternPreviewEachVia(QPainter &painter, const ProjectImage &layer, const QList<CADVia> &vias,
                                   const CanvasPaintFrame &frame);

// The linear, rectangular and circular array previews, with the circular array's centre mark.
void paintViaPatternPreviews(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                             const ViaPatternPreviews &previews, ViaPreviewStampCache *cache = nullptr);

// The whole pass: pads and VIAs, NPTH holes, then the array previews.
void paintPadsViasAndHoles(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                           const CanvasObjectMarks &marks, const ViaPatternPreviews &previews,
                           LayerSpatialIndex *index = nullptr);
