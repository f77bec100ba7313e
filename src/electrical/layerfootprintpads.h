#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "shapecontact.h"
#include "uniformgrid.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The footprint pads placed on one calibrated CAD layer, each placed once: the three scans that read them (traces,
// VIAs and islands against footprint pads) share one set, and a later rebuild takes the same set again while the
// component list is the very list it was placed from and the layer's calibration is unchanged.
namespace Electrical {

struct PlacedFootprintPad {
    qsizetype instance = 0; // in the component list
    qsizetype pad = 0;      // in the instance's footprint
    QString padId;          // makeComponentPadId
    QString pinNumber;
    QRectF cornerBox;     // footprintPadBoundsPx: empty when the pad cannot be placed
    QPainterPath outline; // footprintPadOutlinePx, layer pixels (its cached bounds warm: threads share it)
    QRectF outlineBox;
    // The outline in the layer's contact plane, for the trace terminal searches, built on first need.
    std::shared_ptr<std::once_flag> planeOnce = std::make_shared<std::once_flag>();
    std::shared_ptr<std::optional<ShapeContactTarget>> planeShape =
        std::make_shared<std::optional<ShapeContactTarget>>();
};

class LayerFootprintPads {
public:
    LayerFootprintPads(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances);

    // True when the pads were placed from this very component list on a layer of this id and calibration.
    bool placedFrom(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) const;

    // In instance order, then pad order: every pad of every instance on the layer.
    const std::vector<PlacedFootprintPad> &pads() const { return m_pads; }
    const QList<ComponentLibrary::ComponentInstance> &instances() const { return m_instances; }
    // The pads that can be placed (a corner box), by position in pads(), and the grid of their corner boxes.
    const QList<int> &placeable() const { return m_placeable; }
    const UniformGrid &cornerGrid() const { return *m_cornerGrid; }
    // The pads with an outline, by position in pads(), and the grid of their outlines' boxes.
    const QList<int> &outlined() const { return m_outlined; }
    const UniformGrid &outlineGrid() const { return *m_outlineGrid; }
    // The pad's outline in the contact plane (safe from several threads).
    ShapeContactTarget &planeShape(const PlacedFootprintPad &pad) const;

private:
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QString m_layerId;
    QTransform m_toMillimeters;
    QTransform m_directional;
    double m_millimetersPerPixel = 0.0;
    std::vector<PlacedFootprintPad> m_pads;
    QList<int> m_placeable;
    std::optional<UniformGrid> m_cornerGrid;
    QList<int> m_outlined;
    std::optional<UniformGrid> m_outlineGrid;
};

// The layer's pads, placed now or kept from an earlier call (the last sets of a few dozen layers are held); with
// `hold` false placed now and not held.
std::shared_ptr<const LayerFootprintPads> footprintPadsOf(const ProjectImage &layer,
                                                          const QList<ComponentLibrary::ComponentInstance> &instances,
                                                          bool hold = true);

} // namespace Electrical
