#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class CADProject;
class ProjectImage;

// Whether one original photo may leave the project. Derived layers keep their own pixels, calibration,
// synchronization and photo underlays; only their link back to the photo is cleared. The removal is refused
// whenever something would be left pointing at nothing, or a layer derived from the photo has no pixels of its
// own. A pure function of the project: it decodes nothing, so the project tree can plan every photo on every
// rebuild.
struct OriginalRemovalPlan {
    // One label per derived layer whose source is the photo: these layers stay and lose that link.
    QStringList keptLayers;
    // Every reason that forbids the removal; the removal is allowed exactly when this is empty.
    QStringList blockingReasons;

    bool isAllowed() const { return blockingReasons.isEmpty(); }
    // One line: blocked, allowed with layers kept, or allowed.
    QString statusLabel() const;
    // The status followed by the kept layers and the reasons, one per line.
    QString summaryText() const;
};

OriginalRemovalPlan planOriginalRemoval(const CADProject &project, const QString &originalId);

// What the plan knows while it walks the records.
struct OriginalRemovalContext {
    QString originalId;
    QSet<QString> knownIds;
    QHash<QString, const ProjectImage *> layersById;
};

// The plan's step for one record (a photo or a derived layer): its references and, for a layer derived from
// the photo, whether it can live without it.
void checkOriginalDependency(const ProjectImage &record, bool isPhoto, const OriginalRemovalContext &context,
                             OriginalRemovalPlan &plan);

// Removes the photo when its plan allows it: clears the source link of the layers derived from it and, when the
// saved workspace named the photo, the workspace's active image and saved view. On refusal the error holds the
// plan's summary and nothing changes.
bool applyOriginalRemoval(CADProject &project, const QString &originalId, QString *error = nullptr);
