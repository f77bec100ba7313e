#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The work of saving and opening a project, run on a pool thread while a progress dialog waits for it. The
// phase is shared with the dialog's timer: the task only sets it, the GUI thread only reads it. Steps that
// belong to subsystems above the model (the connectivity rebuild, image probing, layer repairs) are handed
// in by the caller. Every exception is caught and returned as the error text.

using ProjectTaskPhase = std::shared_ptr<std::atomic_int>;
using ProjectRebuild = std::function<void(CADProject &)>;

namespace ProjectSave {

struct Result {
    bool ok = false;
    QString errorText;
    QList<ElectricalConnection> electricalConnections; // of the saved copy after its rebuild; only when ok
    // Saved, but the copper is too crowded for its connections to be computed (the object named): the file holds
    // none of the contacts the rebuild finds, and opens again.
    QString warningText;
};

// Phase 0 while the copy is rebuilt, 1 while the file is written.
Result runTask(const QString &path, CADProject project, const ProjectTaskPhase &phase, const ProjectRebuild &rebuild);

} // namespace ProjectSave

namespace ProjectLoad {

struct Result {
    bool ok = false;
    CADProject project;
    QString errorText;
    // Opened, but the copper is too crowded for its connections to be computed (the object named).
    QString warningText;
};

struct Steps {
    // The size of encoded image bytes without decoding them; an invalid size when they are not an image.
    std::function<QSize(const QByteArray &)> probeImageSize;
    // Repairs applied to the layers of a freshly read document, in this order.
    std::function<void(QList<ProjectImage> &)> finishBoardOutlineTraces;
    std::function<void(QList<ProjectImage> &)> synchronizeTechnologicalLayers;
    ProjectRebuild rebuild;
};

// Phase 0 while the file is read and validated, 1 while images and layers are prepared, 2 during the rebuild.
Result runTask(const QString &path, const ProjectTaskPhase &phase, const Steps &steps);

// Fills the width and height of every entry that lacks either from its image bytes; unreadable bytes leave
// the entry as it is.
void probeImageSizes(QList<ProjectImage> &images, const std::function<QSize(const QByteArray &)> &probe);

// The first entry that states a picture size other than the one its image bytes have, as a refusal naming it
// ("Layer 'layer_2' states a picture of ..."); empty when every stated size is that of its picture, or unknown.
// The sizes a file states bound what may be drawn on each layer: a file cannot state a larger picture than it holds.
QString statedPictureSizeProblem(const QList<ProjectImage> &images, const QString &kind,
                                 const std::function<QSize(const QByteArray &)> &probe);

} // namespace ProjectLoad
