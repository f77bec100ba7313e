#pragma once

#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QList>
#include <QString>

namespace ViaStack {

// Deleting a contact VIA of a through VIA. On TOP or BOTTOM (the first or last stack entry) the hole goes: every
// contact on every layer and the link. On an inner layer only that contact goes and the layer becomes a passage.
// Not handled when the VIA belongs to no through VIA.
ThroughViaChange collectThroughViaDeletion(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                           const QString &layerId, const QString &viaId);

// Takes a layer that is about to be deleted out of every through VIA, writing the lists directly (deleting a
// layer is not undoable): an inner layer leaves the stacks and members; TOP or BOTTOM removes the whole through
// VIA from every layer. Refused, with nothing changed, when a locked layer would lose a VIA. The deleted layer's
// own VIAs are left to the caller.
bool detachDeletedLayer(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, const QString &layerId,
                        QString *error = nullptr);

} // namespace ViaStack
