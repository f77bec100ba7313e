/*
 * Turns component instances into items in widget coordinates and paints them.
 * buildComponentSceneItems picks the instances of the shown layer and hands each to
 * buildComponentRenderItem, which maps its geometry from footprint to board millimetres, layer
 * pixels and widget pixels and settles colours and texts. paintComponentItems then draws the items
 * without consulting the scene, and paintComponentNetLabel draws a single label from an anchor and
 * text such as the build step stores. Pen widths, font sizes and label offsets are fixed numbers
 * that the view does not scale.
 */
#include "componentpainter.h"

#include "canvasscale.h"
#include "objectidentity.h"
#include "projectimage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDraftOutline(QStringLiteral("#ffd43b"));
const QColor kSelectedOutline(QStringLiteral("#00e5ff"));
const QColor kFootprintOutline(QStringLiteral("#d05cff"));
const QColor kComponentOutline(QStringLiteral("#d6e2e8"));
const QColor kBodyFill(QStringLiteral("#28343a"));
const QColor kBottomPin(QStringLiteral("#2684ff"));
const QColor kTopPin(QStringLiteral("#e0443e"));
const QColor kPinText(QStringLiteral("#101418"));
const QColor kConnected(70, 255, 120);
const QColor kConnectedOutline(170, 255, 195);
const QColor kUnconnected(255, 82, 82);
const QColor kUnconnectedOutline(255, 175, 175);
const QColor kPinOne(QStringLiteral("#ffd43b"));
const QColor kPinOneOutline(QStringLiteral("#fff4b0"));
const QColor kHighlight(QStringLiteral("#fff176"));

QColor withAlphaOf(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Footprint millimetres of the instance to widget pixels.
class BoardToWidget {
public:
    BoardToWidget(const ProjectImage &layer, const QTransform &view) : m_layer(layer), m_view(view) {}
    QPointF map(const QPointF &boardMillimeters) const {
        // The layer's calibration is applied before the view, because the view starts from layer
        // pixels.
        return m_view.map(m_layer.mapMillimetersToPixel(boardMillimeters));
    }
    QPolygonF map(const QPolygonF &boardMillimeters) const {
        QPolygonF result;
        result.reserve(boardMillimeters.size());
        for (const QPointF &point : boardMillimeters)
            result.append(map(point));
        return result;
    }

private:
    // Held by reference: the layer and the transform must outlive this object, so a temporary
    // transform must not be passed in.
    const ProjectImage &m_layer;
    const QTransform &m_view;
};

// The first matching state decides: highlighted, connected, unconnected, pin one, then the plain
// pin colour. A connected pin one is therefore green instead of yellow, but keeps isPinOne and
// with it the dot that paintComponentItems draws.
void applyPadColours(ComponentPadRenderItem &pad, const QColor &pin, bool draft, bool highlighted, bool connected,
                     bool unconnected, bool networkHighlight) {
    const int alpha = highlighted ? 255 : (draft ? 185 : 220);
    if (highlighted) {
        // Without an active network highlight, a highlighted pad is shown in a lighter shade of
        // its own pin colour.
        pad.fill = networkHighlight ? kHighlight : pin.lighter(185);
        pad.outline = networkHighlight ? QColor(Qt::white) : pin.lighter(235);
        pad.outlineWidth = 2.5;
    } else if (connected) {
        pad.fill = kConnected;
        pad.outline = kConnectedOutline;
        pad.outlineWidth = 2.5;
    } else if (unconnected) {
        pad.fill = kUnconnected;
        pad.outline = kUnconnectedOutline;
        pad.outlineWidth = 2.5;
    } else if (pad.isPinOne) {
        pad.fill = kPinOne;
        pad.outline = kPinOneOutline;
        pad.outlineWidth = 2.5;
    } else {
        pad.fill = pin;
        pad.outline = pin.lighter(145);
        pad.outlineWidth = 1.3;
    }
    // Set last because every branch replaces the fill; the outline keeps its own opacity.
    pad.fill.setAlpha(alpha);
}

} // namespace

// Returns 0 when the pad is too small for a number. Otherwise the size follows the shorter side
// within 7 to 12: a 30 x 24 pad gives 10.8, rounded to 11, while 20 x 12 gives 5 and is raised to
// 7.
int pinNumberPixelSize(const QRectF &padBounds) {
    if (padBounds.width() < 11.0 || padBounds.height() < 9.0)
        return 0;
    const int size = int(std::lround(0.45 * std::min(padBounds.width(), padBounds.height())));
    return std::clamp(size, 7, 12);
}

// The scene's layer must not be null, as it is dereferenced at once; buildComponentSceneItems
// checks it. netLabel may be null, and then no net label is recorded.
ComponentRenderItem buildComponentRenderItem(const ComponentScene &scene,
                                             const ComponentLibrary::ComponentInstance &instance, bool selected,
                                             bool draft, ComponentSceneItems *netLabel) {
    using ComponentLibrary::PlacementContent;
    const BoardToWidget toWidget(*scene.layer, scene.view);
    const ComponentLibrary::FootprintDefinition &footprint = instance.definition_snapshot.footprint;
    const bool footprintOnly = instance.placement_content == PlacementContent::FOOTPRINT_ONLY;
    ComponentRenderItem item;

    // The body is centred on the footprint's origin, so half sizes give its corners: a 4 x 2 mm
    // body runs from (-2, -1) to (2, 1). Each corner is mapped on its own, since a rotated body is
    // no longer an upright rectangle.
    const double w = footprint.body_size_mm.width() / 2.0;
    const double h = footprint.body_size_mm.height() / 2.0;
    for (const QPointF &corner : {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)})
        item.body.append(toWidget.map(mapComponentPointToBoard(instance, corner)));

    // Draft is tested before selected because the scene's draft is passed in with both flags set.
    if (draft)
        item.outline = kDraftOutline;
    else if (selected)
        item.outline = kSelectedOutline;
    else
        item.outline = footprintOnly ? kFootprintOutline : kComponentOutline;
    item.fill = withAlphaOf(kBodyFill, draft ? 135 : 185);
    if (draft || selected) {
        item.outlineWidth = 2.5;
        item.outlineStyle = draft ? Qt::DashLine : Qt::SolidLine;
        // Only the draft of a full component gets a filled body; a footprint-only draft stays an
        // outline.
        item.filled = draft && !footprintOnly;
    } else {
        item.outlineWidth = 1.5;
        item.outlineStyle = Qt::SolidLine;
        item.filled = false;
    }

    QColor pin = instance.board_side == ComponentLibrary::BoardSide::BOTTOM ? kBottomPin : kTopPin;
    if (draft)
        pin = pin.lighter(125);
    const QSet<QString> &highlightSet = scene.marks.networkHighlight[HighlightFootprintPads];
    const QSet<QString> &connectedSet = scene.marks.electricalMarkerSets[ConnectedFootprintPads];
    const QSet<QString> &unconnectedSet = scene.marks.electricalMarkerSets[UnconnectedFootprintPads];
    // While a network highlight is active, its pads follow the blink and drop back to their marker
    // or pin colours in the off phase. Without one the phase counts as on, and the highlight is
    // steady.
    const bool highlightPhase = !scene.marks.networkHighlightActive || scene.marks.blinkVisible;
    for (const ComponentLibrary::FootprintPad &footprintPad : footprint.pads) {
        // The key joins instance and pad ids, as footprints of several instances may use the same
        // pad ids.
        const QString key = makeComponentPadId(instance.id, footprintPad.id);
        ComponentPadRenderItem pad;
        pad.isPinOne = footprintPad.id == footprint.pin_one_pad_id;
        const bool highlighted = !draft && highlightSet.contains(key) && highlightPhase;
        const bool markers = !draft && scene.marks.electricalMarkersEnabled;
        const bool connected = markers && connectedSet.contains(key);
        // A pad found in both sets counts as connected.
        const bool unconnected = markers && !connected && unconnectedSet.contains(key);
        applyPadColours(pad, pin, draft, highlighted, connected, unconnected, scene.marks.networkHighlightActive);
        pad.polygon = toWidget.map(footprintPadBoardPolygon(instance, footprintPad));
        pad.pinNumber = footprintPad.pin_number;
        if (pad.isPinOne)
            pad.pinOneCenter = toWidget.map(mapFootprintPadCenterToBoard(instance, footprintPad));
        // Hides the pin colour of the same name for the rest of the loop body, so the pad colours
        // have to be applied before this.
        const HighlightedPin &pin = scene.highlightedPin;
        if (netLabel && !draft && scene.layer->id() == pin.layerId && key == pin.componentPadKey &&
            !pin.netLabel.isEmpty()) {
            netLabel->hasNetLabel = true;
            // The top right corner of the pad's upright bounds in widget pixels. The text for pin
            // 3 of U1 on net GND reads "U1:3  GND".
            netLabel->netLabelAnchor = pad.polygon.boundingRect().topRight();
            netLabel->netLabelText = instance.reference_designator + QLatin1Char(':') + footprintPad.pin_number +
                                     QStringLiteral("  ") + pin.netLabel;
        }
        item.pads.append(pad);
    }

    // Other components carry no label. A full draft label reads like "R5  0603 — pull-up  90°
    // MIRROR"; empty parts are left out together with their separators.
    if (selected || draft) {
        QString label = instance.reference_designator;
        if (!footprint.display_name.isEmpty())
            label += QStringLiteral("  ") + footprint.display_name;
        const QString comment = instance.comment.trimmed();
        if (!comment.isEmpty())
            label += QStringLiteral(" — ") + comment;
        if (draft)
            label += QStringLiteral("  %1°%2")
                         .arg(normalizeDegrees360(instance.rotation_degrees), 0, 'f', 0)
                         .arg(instance.mirrored ? QStringLiteral("  MIRROR") : QString());
        item.label = label;
    }
    item.labelColor = item.outline;
    // Starts 7 px to the right of the component's position and 7 px above it, at any zoom.
    item.labelOrigin = toWidget.map(instance.position_mm) + QPointF(7.0, -7.0);
    return item;
}

ComponentSceneItems buildComponentSceneItems(const ComponentScene &scene) {
    ComponentSceneItems result;
    // An unusable scale comes back as 0 and ends here, before any millimetres are mapped to
    // pixels.
    if (!scene.layer || scene.layer->layerKind() != QLatin1String("CAD") ||
        canvasMillimetersPerPixel(scene.layer) <= 0.0)
        return result;
    const QString layerId = scene.layer->id();
    if (scene.instances) {
        for (int i = 0; i < scene.instances->size(); ++i) {
            const ComponentLibrary::ComponentInstance &instance = scene.instances->at(i);
            // Both editIndex and selectedIndex are positions in the whole list, so the loop counts
            // instances of other layers too. The one at editIndex is left out whether or not a
            // draft is present.
            if (instance.layer_id != layerId || i == scene.editIndex)
                continue;
            result.items.append(buildComponentRenderItem(scene, instance, i == scene.selectedIndex, false, &result));
        }
    }
    // Appended last so that the draft is painted over the other components.
    if (scene.draft && scene.draft->layer_id == layerId)
        result.items.append(buildComponentRenderItem(scene, *scene.draft, true, true, &result));
    return result;
}

void paintComponentItems(QPainter &painter, const QList<ComponentRenderItem> &items) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Taken once from the painter's font before the loop changes it; only its pixel size varies
    // from pad to pad.
    QFont pinFont = painter.font();
    pinFont.setWeight(QFont::Bold);
    for (const ComponentRenderItem &item : items) {
        painter.setPen(QPen(item.outline, item.outlineWidth, item.outlineStyle, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(item.filled ? QBrush(item.fill) : QBrush(Qt::NoBrush));
        painter.drawPolygon(item.body, Qt::OddEvenFill);
        for (const ComponentPadRenderItem &pad : item.pads) {
            // Set anew for each pad, because the number and the pin-one dot of the previous pad
            // changed the pen and brush.
            painter.setPen(QPen(pad.outline, pad.outlineWidth, Qt::SolidLine));
            painter.setBrush(pad.fill);
            painter.drawPolygon(pad.polygon);
            const QRectF bounds = pad.polygon.boundingRect();
            if (const int size = pinNumberPixelSize(bounds); size > 0 && !pad.pinNumber.isEmpty()) {
                pinFont.setPixelSize(size);
                painter.setFont(pinFont);
                painter.setPen(kPinText);
                painter.drawText(bounds, Qt::AlignCenter, pad.pinNumber);
            }
            if (pad.isPinOne) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(kPinText);
                // The radius is in the painter's units and does not follow the pad's size.
                painter.drawEllipse(pad.pinOneCenter, 2.7, 2.7);
            }
        }
        if (!item.label.isEmpty()) {
            // The painter may still hold the font of a pin number here, so both weight and size
            // are set again.
            QFont labelFont = painter.font();
            labelFont.setWeight(QFont::Bold);
            labelFont.setPixelSize(12);
            painter.setFont(labelFont);
            painter.setPen(item.labelColor);
            painter.drawText(item.labelOrigin, item.label);
        }
    }
    painter.restore();
}

void paintComponentNetLabel(QPainter &painter, const QPointF &anchor, const QString &text) {
    painter.save();
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The text bounds are relative to the baseline and start above it; only their size matters, as
    // the box is moved next. The padding is 5 px at the sides and 4 px above and below.
    QRectF box = metrics.boundingRect(text).adjusted(-5.0, -4.0, 5.0, 4.0);
    // The box extends up and to the right from this corner, clear of the pad: an anchor of (100,
    // 50) puts its bottom left at (108, 42).
    box.moveBottomLeft(anchor + QPointF(8.0, -8.0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(QStringLiteral("#80deea")));
    painter.setBrush(QColor(QStringLiteral("#10232b")));
    painter.drawRoundedRect(box, 3.0, 3.0);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}
