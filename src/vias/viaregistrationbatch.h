#pragma once

#include "automaticbottomvia.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class CADProject;
class ProjectImage;

// The VIAs that one placement adds (a VIA tool click, or every element of a VIA array) are registered one by one
// with the waiting MASTER VIA handling, which may create and link Bottom VIAs for them. A batch keeps what that
// needs between the registrations of one placement:
// - the VIA lists and VIA links as they were when the placement's first VIA was registered, so that everything
//   the registrations changed elsewhere can be added to the placement's own undo step at the end;
// - look-ups by id of layers, VIAs and links, kept current by its own writes, so that registering a VIA costs the
//   same however many VIAs the board has. Writes by anything else make it build the look-ups again on next use.
//
// GUI thread only; it refers to the project it was made for and must not outlive it.
class ViaRegistrationBatch {
public:
    explicit ViaRegistrationBatch(CADProject &project);

    // The through-VIA link of the layer's VIA at that index; null when none.
    const ViaLinking::Link *throughLink(const QString &layerId, int viaIndex);

    // placeAutomaticBottomVia for the MASTER VIA at that index of the MASTER layer, with its result; an unlinked
    // MASTER VIA (every newly placed one) is linked through the batch's look-ups, any other goes the general way.
    AutomaticBottomViaResult placeBottomVia(const QString &masterLayerId, int viaIndex);

    // isViaLinkComplete through the batch's look-ups.
    bool isViaLinkComplete(const QString &layerId, const QString &viaId);

    // Someone else wrote VIA lists or links of the project: the look-ups are built again on next use.
    void invalidate() { m_indexed = false; }

    // The VIA lists (of layers other than the excluded one) and the links that differ from what they were when
    // the batch was made, each with its value from then: the before half of an undo step. Puts the links the
    // batch appended into the order the link index gives them.
    ViaStack::UndoState finish(const QString &excludedLayerId);

private:
    struct LayerIndex {
        QHash<QString, int> viaById;        // first VIA of each id
        QHash<QString, int> firstViaByLink; // first VIA of each trimmed link id
    };

    void ensureIndexed();
    void indexThroughLinks();
    LayerIndex &layerIndex(int layerPosition);
    int layerPosition(const QString &layerId) const;
    std::optional<AutomaticBottomViaResult> placeUnlinkedBottomVia(int masterPosition, int viaIndex);
    void replaceVia(int layerPosition, int viaIndex, const CADVia &via);
    void appendVia(int layerPosition, const CADVia &via);

    CADProject &m_project;
    QList<QList<CADVia>> m_viasBefore;
    QList<QString> m_layerIdsBefore;
    QList<ViaLinking::Link> m_linksBefore;

    bool m_indexed = false;
    bool m_linksNormalized = false;
    bool m_appendedLinks = false;
    QHash<QString, int> m_layerById;
    QHash<int, LayerIndex> m_layerIndexes;
    QHash<QString, int> m_copperLayersByGroup;
    QHash<QString, int> m_linkLayerCount;     // group U+001F link id -> layers with a VIA of the link
    QHash<QString, qsizetype> m_throughLinks; // group U+001F link id -> first through link of the key
};
