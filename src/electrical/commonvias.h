#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QList>
#include <QSet>
#include <QString>

// One physical VIA seen on several synchronized CAD layers (a common VIA) is one node of the network: its
// contacts name the VIA link with an empty layer id instead of the VIA itself.
namespace Electrical {

struct CommonViaKeys {
    QSet<QString> keys;               // VIA link keys carried on two or more layers of one group
    qint32 synchronizedCadLayers = 0; // CAD layers with a synchronization group
};

// The layer's synchronization group id, U+001F, the VIA's inter-layer link id.
QString viaLinkKey(const ProjectImage &layer, const CADVia &via);

// Every VIA link key under which VIAs lie on at least two different CAD layers of one synchronization group.
CommonViaKeys commonViaKeys(const QList<ProjectImage> &layers);

// How a contact names a VIA of the layer.
struct ViaEnd {
    QString layerId;  // empty for a common VIA
    QString objectId; // the link id for a common VIA, else the VIA id (may be empty)
};
ViaEnd viaEndOf(const ProjectImage &layer, const CADVia &via, const QSet<QString> &commonKeys);

} // namespace Electrical
