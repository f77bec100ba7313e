#pragma once

#include <QString>

struct MainWindowContext;

// Deletes a derived layer (working copy, working layer, Crop or CAD layer) of the open project, with the
// components placed on it; original photos are never deleted here. Refused while a through VIA cannot let go of
// the layer or a CAD layer still draws over the Crop. Every question comes first (the confirmation and, for the
// MASTER of a synchronization group, the new fixed reference): a No or a Cancel leaves the project untouched.
// Then the group is re-based on the new reference, the layer goes, VIA links and connectivity are rebuilt and
// another layer becomes active when the deleted one was. Not undoable.
void deleteLayer(MainWindowContext &context, const QString &layerId);
