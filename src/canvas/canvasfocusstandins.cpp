/*
 * Records on the canvas itself, as a named property, whether the latest move request found
 * something selected; a request without a selection resets it.
 */
#include "canvasfocusstandins.h"

#include <QVariant>

namespace {

const char kMoving[] = "velmoraStandInMoveStarted";

} // namespace

bool startMoveSelection(CADCanvas &canvas) {
    const bool selected = canvas.selectedObjectKind() != 0;
    canvas.setProperty(kMoving, selected);
    return selected;
}

bool standInMoveStarted(const CADCanvas &canvas) {
    return canvas.property(kMoving).toBool();
}
