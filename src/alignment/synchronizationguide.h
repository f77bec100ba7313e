#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class ProjectImage;

namespace SynchronizationGuides {
enum Shape : int {
    Circle = 0, // both sizes are the diameter
    Rectangle = 1,
};
} // namespace SynchronizationGuides

// A temporary guide of known size that the engineer places on two layers to check their alignment.
struct SynchronizationGuide {
    SynchronizationGuides::Shape shape = SynchronizationGuides::Circle;
    QString layerId; // the layer the guide belongs to
    QPointF center;  // in that layer's pixels
    double widthMillimeters = 0.0;
    double heightMillimeters = 0.0;

    bool operator==(const SynchronizationGuide &) const = default;
};

// What the canvas draws for one guide: the guide of the shown layer, or a guide of another layer projected onto
// it, in the colour of its role or agreement and with its label.
struct SynchronizationGuideMarker {
    SynchronizationGuides::Shape shape = SynchronizationGuides::Circle;
    QString layerId;
    QPointF center; // pixels of the shown layer
    double widthMillimeters = 0.0;
    double heightMillimeters = 0.0;
    QColor color;
    QString label;

    bool operator==(const SynchronizationGuideMarker &) const = default;
};

// How well a guide projected onto a layer agrees with the guide placed there; all false or 0 when invalid.
struct SynchronizationGuideAgreement {
    bool valid = false;
    bool match = false;
    double distanceMillimeters = 0.0;
    double sizeDifferenceMillimeters = 0.0;
};

// A layer id, a finite centre and both sizes above 0.
bool isValidSynchronizationGuide(const SynchronizationGuide &guide);

// The guide of `layer` moved onto `target` through the group's synchronization transforms; the sizes are kept.
// The error text is set on failure only.
bool projectGuideToLayer(const SynchronizationGuide &guide, const ProjectImage &layer, const ProjectImage &target,
                         SynchronizationGuide *out, QString *error = nullptr);

// Distance of the centres and largest size difference, measured on `layer`, against the two limits.
SynchronizationGuideAgreement measureGuideAgreement(const SynchronizationGuide &projected,
                                                    const SynchronizationGuide &placed, const ProjectImage &layer,
                                                    double maximumDistanceMillimeters,
                                                    double maximumSizeDifferenceMillimeters);
