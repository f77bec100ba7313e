#pragma once

#include "boardcoordinatesystem.h"
#include "boardoutlinecontours.h"
#include "cadproject.h"

#include <QHash>
#include <QList>
#include <QString>

// The project's manufacturer copper profile applied to the drawn VIAs and TRACEs of the copper CAD layers. The
// project is only read.
namespace ManufacturingRules {

// One violation: the reason alone, without profile, object or layer.
struct Issue {
    QString layerId;
    QString objectId;
    QString message;

    bool operator==(const Issue &) const = default;
};

// CAD layer id -> the layer's board coordinates.
using CoordinateSystems = QHash<QString, BoardCoordinateSystem>;

// Finished drill within the profile's limits, annular ring, and the copper circle (grown by the VIA copper-to-edge
// limit) inside the board material. Layers without a coordinate system (or all, without a table) are skipped.
// Without `issues` the check stops at the first VIA with a violation; with it, every VIA is checked and listed in
// layer and object order. `error` (cleared first) names the first violation. True without a profile.
bool checkVias(const CADProject &project, const CoordinateSystems *coordinateSystems,
               const Gerber::BoardOutlineContours &contours, QString *error = nullptr, QList<Issue> *issues = nullptr);

// Every finished TRACE keeps its copper the profile's TRACE copper-to-edge limit inside the board material; true
// when the profile sets no such limit. Otherwise as checkVias.
bool checkTraces(const CADProject &project, const CoordinateSystems *coordinateSystems,
                 const Gerber::BoardOutlineContours &contours, QString *error = nullptr,
                 QList<Issue> *issues = nullptr);

} // namespace ManufacturingRules
