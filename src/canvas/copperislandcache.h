#pragma once

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPair>
#include <QString>

// The copper of each area of the active layer split into its islands, kept between paints. The canvas holds
// one, shared with the copper painting, and releases it when another layer becomes active.
struct CopperIslandCache {
    struct Entry {
        QPainterPath copper;
        QList<QPair<QString, QPainterPath>> islands; // key and path of each island
    };

    QString layerId;
    QMap<QString, Entry> areas; // by area id
};
