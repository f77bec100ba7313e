#pragma once

#include "cadobjects.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>

class CADProject;
class ProjectImage;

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

// Whether a VIA list holds a VIA of an id, for a run of questions that mostly follow the list's order (links name
// the VIAs of a layer in the order the layer holds them): each question first tries the VIAs after the one found
// last, then goes through the list; after a few such searches it makes a table. Holds the list as a shared copy.
class ViaIdLookup {
public:
    explicit ViaIdLookup(const QList<CADVia> &vias);
    bool contains(const QString &viaId);

private:
    QList<CADVia> m_vias;
    qsizetype m_next = 0;
    int m_searches = 0;
    QHash<QString, qsizetype> m_positions;
};

// A transient index over one project for VIA linking: look-ups of layers, VIAs and link members, and the counts
// that decide whether a VIA's link reaches every synchronized copper CAD layer of its group. What a question needs
// is found when it is first asked: a few questions go through the lists they concern, and a table is made only for
// what is asked often. It points into the project it was built from and is valid only until the project changes.
class SynchronizedViaIndex {
public:
    explicit SynchronizedViaIndex(const CADProject &project);
    // The index points into the project: a temporary would leave it dangling.
    explicit SynchronizedViaIndex(CADProject &&) = delete;
    ~SynchronizedViaIndex();

    // The last layer of the id.
    const ProjectImage *layerById(const QString &layerId) const;
    // Of the VIAs with this id on the layers of this id, the last one.
    ViaRef findVia(const QString &layerId, const QString &viaId) const;
    // Whether findVia finds one.
    bool hasVia(const QString &layerId, const QString &viaId) const;
    // Ids are taken as passed: callers pass a trimmed link id. The first VIA (in layer order) with that link.
    const CADVia *firstViaWithLink(const QString &layerId, const QString &linkId) const;
    // The VIA's link reaches every synchronized copper CAD layer of the layer's group (or is a through VIA,
    // or the group has at most one such layer).
    bool isLinkComplete(const ProjectImage &layer, const CADVia &via) const;
    // The same by ids; true when the layer or the VIA does not exist or is not a VIA of a synchronized copper
    // CAD layer.
    bool isViaLinkComplete(const QString &layerId, const QString &viaId) const;

private:
    struct Tables;
    bool isThroughKey(const QString &group, const QString &linkId) const;
    bool layerHasLink(qsizetype layerIndex, QStringView linkId) const;
    int linkLayerCount(const QString &group, const QString &linkId) const;

    const CADProject &m_project;
    QHash<QString, const ProjectImage *> m_layersById;
    QHash<QString, QList<qsizetype>> m_layerIndexesById;
    QHash<QString, int> m_copperLayerCountByGroup;
    std::unique_ptr<Tables> m_tables;
};

// Builds an index and answers for one VIA; true when the layer or VIA does not exist or is not a VIA of a
// synchronized copper CAD layer. Callers with several questions build one index instead.
bool isViaLinkComplete(const CADProject &project, const QString &layerId, const QString &viaId);

// The keys of the pending set whose MASTER VIA is still a VIA of its group's MASTER layer and whose link does not
// reach every copper layer yet: the first part of the pruning below.
QSet<QString> stillPendingMasterVias(const SynchronizedViaIndex &index, const QSet<QString> &pending);

// The pending MASTER VIA set after objects may have been deleted: keys whose MASTER VIA is gone, whose layer
// left the group or stopped being its MASTER, or whose link is complete are dropped; the MASTER VIA of a link
// that lost a member VIA becomes pending again. Reads the links as they were before the deletion.
QSet<QString> prunePendingMasterVias(const CADProject &project, const QSet<QString> &pending);
