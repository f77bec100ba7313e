#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class CADProject;
class ProjectImage;
struct CADVia;

// A layer of kind "CAD" (exactly) with a synchronization group whose manufacturing type, trimmed and
// upper-cased, is empty or "COPPER".
bool isSynchronizedCopperCadLayer(const ProjectImage &layer);

// a + U+001F + b: the composite key of a pending MASTER VIA (MASTER layer id, MASTER VIA id) and of a link
// within a synchronization group (group id, link id). Nothing is escaped.
QString joinWithUnitSeparator(const QString &a, const QString &b);

// Splits a composite key at its first U+001F. False for a key without one, or with it first or last.
bool splitAtUnitSeparator(const QString &key, QString *first, QString *second);

// A VIA of a layer with its index in the layer's VIA list; (null, -1) when there is none.
struct ViaRef {
    const CADVia *via = nullptr;
    int index = -1;
};

// A transient index over one project for VIA linking: constant-time look-ups of layers, VIAs and link
// members, and the counts that decide whether a VIA's link reaches every synchronized copper CAD layer of its
// group. It points into the project it was built from and is valid only until the project changes.
class SynchronizedViaIndex {
public:
    explicit SynchronizedViaIndex(const CADProject &project);
    // The index points into the project: a temporary would leave it dangling.
    explicit SynchronizedViaIndex(CADProject &&) = delete;

    const ProjectImage *layerById(const QString &layerId) const;
    ViaRef findVia(const QString &layerId, const QString &viaId) const;
    // Ids are taken as passed: callers pass a trimmed link id.
    const CADVia *firstViaWithLink(const QString &layerId, const QString &linkId) const;
    // The VIA's link reaches every synchronized copper CAD layer of the layer's group (or is a through VIA,
    // or the group has at most one such layer).
    bool isLinkComplete(const ProjectImage &layer, const CADVia &via) const;
    // The same by ids; true when the layer or the VIA does not exist or is not a VIA of a synchronized copper
    // CAD layer.
    bool isViaLinkComplete(const QString &layerId, const QString &viaId) const;

private:
    QHash<QString, const ProjectImage *> m_layersById;
    QHash<QString, QHash<QString, ViaRef>> m_viasByLayer;
    QHash<QString, QHash<QString, const CADVia *>> m_firstViaByLinkOnLayer;
    QHash<QString, int> m_copperLayerCountByGroup;
    QHash<QString, int> m_linkLayerCountByGroupLink;
    QSet<QString> m_throughLinkKeys;
};

// Builds an index and answers for one VIA; true when the layer or VIA does not exist or is not a VIA of a
// synchronized copper CAD layer. Callers with several questions build one index instead.
bool isViaLinkComplete(const CADProject &project, const QString &layerId, const QString &viaId);

// The pending MASTER VIA set after objects may have been deleted: keys whose MASTER VIA is gone, whose layer
// left the group or stopped being its MASTER, or whose link is complete are dropped; the MASTER VIA of a link
// that lost a member VIA becomes pending again. Reads the links as they were before the deletion.
QSet<QString> prunePendingMasterVias(const CADProject &project, const QSet<QString> &pending);
