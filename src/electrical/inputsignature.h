#pragma once

#include "cadproject.h"

#include <QByteArray>
#include <QList>

#include <vector>

// The byte strings that tell whether the electrical inputs of a project changed: the project electrical
// signature (the key of the background audit) and the input fingerprint of the background rebuild. Both are
// compared for equality only, within one run; they are never stored or sent.
//
// Each is a row of SHA-256 digests, one per part of the project (data stream version Qt 6.0, big-endian): the
// copper fill inputs, every layer's electrical objects, the placed footprints and the connection list; the
// fingerprint adds the synchronization and the VIA and link geometry. Equal strings mean equal inputs.
namespace Electrical {

// Computes both strings and keeps the digest of every large part keyed by the identity of the list it came
// from: the cache holds a copy of each list, so an unchanged list still shares its data with the cache while
// any change to it must have detached it. A commit or an audit request so serialises only what changed.
// Used by one owner on one thread.
class InputSignatureCache {
public:
    QByteArray signature(const CADProject &project);
    QByteArray fingerprint(const CADProject &project);

private:
    struct LayerParts {
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        QList<CopperArea> areas;
        QByteArray copperObjects; // copperLayerObjectsDigest
        QByteArray objects;       // traces, pads, VIAs and areas as the detectors read them
        QByteArray viaGeometry;   // what the fingerprint adds of the VIAs
        bool filled = false;
    };
    LayerParts &partsOf(qsizetype index, const ProjectImage &layer);

    std::vector<LayerParts> m_layers;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QByteArray m_instancesDigest;
    bool m_instancesFilled = false;
    QList<ViaLinking::Link> m_links;
    QByteArray m_linksDigest;
    bool m_linksFilled = false;
    QList<ElectricalConnection> m_connections;
    QByteArray m_connectionsDigest;
    bool m_connectionsFilled = false;
};

// The project electrical signature, computed afresh.
QByteArray inputSignature(const CADProject &project);

// The signature followed by what a rebuild also depends on, computed afresh.
QByteArray inputFingerprint(const CADProject &project);

// A copy of the project for a worker thread. Lists stay implicitly shared (their counts are atomic and every
// write detaches), but painter paths cache their bounds inside the shared data when read, so the copper areas'
// paths are copied apart from the open project's.
CADProject workerSnapshot(const CADProject &project);

} // namespace Electrical
