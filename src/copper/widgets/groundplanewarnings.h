#pragma once

#include "projectimage.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace GroundPlane {

// Shows a VIA of the project on the canvas: layer id and VIA id in, true when it could be shown.
using FocusObjectCallback = std::function<bool(const QString &layerId, const QString &viaId)>;

// The message box after the contact rules of a copper area were applied (`applied`) or refused, over `canvas`.
// A message that names a VIA without a physical layer recipe is explained, with the layer that holds the VIA
// (searched in `layers`, the last match counting) and, when that layer is found and a callback is given, a
// button that shows the VIA on the canvas. Texts and ids are shown as plain text.
void showApplyWarnings(QWidget *canvas, const QList<ProjectImage> *layers, const FocusObjectCallback &focusObject,
                       const QString &message, bool applied);

} // namespace GroundPlane
