#pragma once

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
