#pragma once

#include "cadproject.h"
#include "separatedpaths.h"

#include <QByteArray>
#include <QList>

#include <atomic>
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
    // With a stop flag that is raised meanwhile it returns early, and what it returns then tells nothing.
    QByteArray signature(const CADProject &project, const std::atomic_bool *stop = nullptr);
    QByteArray fingerprint(const CADProject &project);

    // The digest of one list, recomputed only when the list no longer shares its data with the kept copy. A digest
    // made while the stop flag was raised (its writing may have been cut short) is not kept.
    template <typename T> class ListDigest {
    public:
        template <typename Write>
        const QByteArray &of(const QList<T> &list, Write &&write, const std::atomic_bool *stop = nullptr);
        bool holds(const QList<T> &list) const { return m_filled && m_list.isSharedWith(list); }

    private:
        QList<T> m_list;
        QByteArray m_digest;
        bool m_filled = false;
    };

private:
    struct LayerParts {
        ListDigest<CADTrace> traces;
        ListDigest<CADPad> pads;
        ListDigest<CADVia> vias;
        ListDigest<CADVia> viaGeometry; // what the fingerprint adds of the VIAs
        ListDigest<CopperArea> areas;
        // copperLayerObjectsDigest of the traces, pads and areas held by the three digests above.
        QByteArray copperObjects;
        bool copperObjectsFilled = false;
    };
    LayerParts &partsOf(qsizetype index);
    QByteArray copperInputs(const CADProject &project, const std::atomic_bool *stop = nullptr);

    std::vector<LayerParts> m_layers;
    ListDigest<ComponentLibrary::ComponentInstance> m_instances;
    ListDigest<ViaLinking::Link> m_links;
    ListDigest<ElectricalConnection> m_connections;
    // The copper fill's shared inputs digest and what it was computed from: every layer's head and VIA list,
    // the VIA links and the placed components.
    QByteArray m_sharedKey;
    QList<QList<CADVia>> m_sharedVias;
    QList<ViaLinking::Link> m_sharedLinks;
    QList<ComponentLibrary::ComponentInstance> m_sharedInstances;
    QByteArray m_sharedDigest;
};

// True when the two projects certainly have the same electrical inputs (and so the same signature and
// fingerprint): every list the fingerprint reads is equal, and every layer's own values. Lists shared between
// the two are equal at once and others are compared up to their first difference, so a copy of a project
// costs a few comparisons per layer and an edited one stops at the edit. False may still mean equal inputs
// (a change of something the fingerprint does not read).
bool sameElectricalInputs(const CADProject &a, const CADProject &b);

// The project electrical signature, computed afresh. With a stop flag that is raised meanwhile it returns early, and
// what it returns then tells nothing.
QByteArray inputSignature(const CADProject &project, const std::atomic_bool *stop = nullptr);

// The signature followed by what a rebuild also depends on, computed afresh.
QByteArray inputFingerprint(const CADProject &project);

// A copy of the project for a worker thread, made where every hand-off makes it.
using ::workerSnapshot;

} // namespace Electrical
