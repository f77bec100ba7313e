#pragma once

#include <QSet>
#include <QString>

class CADProject;

// The MASTER VIAs that still wait for VIAs on the other copper layers of their synchronization group, found
// again in an opened project: each a layer id, U+001F and a VIA id.
QSet<QString> findWaitingMasterVias(const CADProject &project);

// The key of a waiting MASTER VIA.
QString waitingMasterViaKey(const QString &layerId, const QString &viaId);
