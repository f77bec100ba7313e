/*
 * Keeps the hovered component's index in a dynamic property of the canvas, where both functions
 * find it by name.
 */
#include "componentframestandins.h"

#include "projectimage.h"

namespace {

const char kHoveredProperty[] = "velmoraHoveredDetectedComponent";

} // namespace

void setHoveredDetectedComponent(CADCanvas &canvas, int index) {
    const ProjectImage *layer = canvas.activeLayer();
    if (!layer || index < 0 || index >= layer->detectedComponents().size())
        index = -1;
    canvas.setProperty(kHoveredProperty, index);
    canvas.update();
}

int hoveredDetectedComponent(const CADCanvas &canvas) {
    const QVariant index = canvas.property(kHoveredProperty);
    // An invalid variant means that no index has been set yet.
    return index.isValid() ? index.toInt() : -1;
}
