#pragma once

#include "cadobjects.h"
#include "vialink.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTransform>

#include <optional>

class CADProject;

// What the VIA link upkeep and the VIA projection markers read of one layer besides its VIAs, as the layer's own
// getters give it (the canvas rectangle as the projection computes it, photo underlay included).
struct ViaLayerFrame {
    QString id;
    QString kind;
    QString name;
    QString group;
    QString gerberType;
    QString reference;
    QString processingSource;
    bool locked = false;
    QTransform synchronization;
    double millimetersPerPixel = 0.0;
    int imageWidth = 0;
    int imageHeight = 0;
    QRectF canvasRect;
    QString canvasRectError;

    bool operator==(const ViaLayerFrame &) const = default;
};

// The inputs of a VIA view computed from the whole project (the VIA link upkeep after an edit, the VIA projection
// markers of the active layer), taken when it was computed, so that the next time it can be told whether they are
// still the same: the layers' frames, the VIA links and the waiting MASTER VIAs compared as values, the VIA lists
// as the shared lists they were (an untouched layer costs one comparison). A VIA without link whose id no link and
// no waiting key names is read by neither view, and a changed list is compared without such VIAs; the VIAs left
// are compared in the fields the view reads. The lists are held as values, never as pointers into the project.
class ViaViewInputs {
public:
    enum class Reads {
        LinkUpkeep,  // ids, link ids, status, comment, board centre and drill of the VIAs
        Projections, // everything of the VIAs
    };

    static ViaViewInputs capture(const CADProject &project, const QSet<QString> &waiting, Reads reads);

    // The project still holds what was captured (as far as the view reads it).
    bool unchangedIn(const CADProject &project, const QSet<QString> &waiting) const;

private:
    bool relevant(const QString &layerId, const CADVia &via) const;
    bool sameVia(const CADVia &a, const CADVia &b) const;
    bool sameVias(const QString &layerId, const QList<CADVia> &before, const QList<CADVia> &now) const;

    Reads m_reads = Reads::Projections;
    QList<ViaLayerFrame> m_frames;
    QList<QList<CADVia>> m_vias;
    QList<ViaLinking::Link> m_links;
    QSet<QString> m_waiting;
    // Per layer id, the VIA ids the links and the waiting keys name, made when a VIA without link has to be told
    // apart; with a link without id every VIA counts.
    const QHash<QString, QSet<QString>> &named() const;
    mutable std::optional<QHash<QString, QSet<QString>>> m_named;
    mutable int m_namedQuestions = 0;
    bool isNamed(const QString &layerId, const QString &viaId) const;
    bool m_everyViaCounts = false;
};

QList<ViaLayerFrame> viaLayerFrames(const CADProject &project);
