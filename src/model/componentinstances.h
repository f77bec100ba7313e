#pragma once

#include "componentrecords.h"

#include <QString>
#include <QStringList>

class CADProject;

// Component instances whose CAD layer no longer exists (for instance after a project from another program
// version was opened). A layer exists when any entry of the project's layer list has that id.
struct OrphanComponentReport {
    QStringList instance_ids;      // ids of the orphaned instances, in project order
    QStringList missing_layer_ids; // each missing layer id once, "<empty>" for an empty one, sorted
};

OrphanComponentReport findOrphanComponentInstances(const CADProject &project);
int orphanInstanceCount(const OrphanComponentReport &report);
// Removes every instance whose layer id is empty or names no layer; keeps the order of the others.
int removeOrphanComponentInstances(CADProject &project);

// The number of instances placed on the layer (exact id).
int countComponentInstancesOnLayer(const CADProject &project, const QString &layerId);
// Removes every instance placed on the layer, keeping the order of the others; returns how many went.
int removeComponentInstancesOnLayer(CADProject &project, const QString &layerId);

// The reference prefix for a component of the snapshot, by its category: "R" resistor, "C" capacitor, "Q"
// transistor or MOSFET, "D" diode, "U" anything else.
QString referencePrefixForType(const ComponentLibrary::DefinitionSnapshot &snapshot);
// The prefix (trimmed, upper-cased, "U" when empty) followed by one more than the highest number the project's
// designators already use with it; numbers are counted in 64 bits, so no designator makes the next one wrap.
QString nextReferenceDesignator(const CADProject &project, const QString &prefix);
