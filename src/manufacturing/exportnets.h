#pragma once

#include "cadproject.h"
#include "gerberdocument.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// One end of an electrical connection, or the CAD object of a primitive: object type, U+001F, layer id, U+001F,
// object id. The connectivity keys its objects the same way; VIAs of a link use the type "VIA", an empty layer
// id and the link id.
QString makeCompositeKey(const QString &objectType, const QString &layerId, const QString &objectId);

// Net names of the mapped copper: everything connected to a GND plane (and every linked VIA its copper touches)
// is "GND", a GND plane with explicit rules names its network by its copper net, a through VIA by its confirmed
// net, and other connected copper is named by its network id. Networks are always visited in sorted order, so the
// conflict reported and the order of the notes never depend on hashing.
namespace Gerber {

// The working sets that the conflict checks share during one assignment.
struct ExportNetRun {
    QSet<QString> omittedNetworks;       // names dropped after a conflict on copper with contact rules
    QHash<QString, QString> manualNames; // network -> name
    QSet<QString> ruleNetworks;          // networks of copper areas with copper contact rules
    QStringList *notes = nullptr;
    QString *error = nullptr;
};

// Names every network of the set `wantedName` (an empty name passes at once). A network that already carries
// another name fails the run, unless it belongs to copper with contact rules: then its name is dropped with a note.
bool checkManualNetConflicts(ExportNetRun &run, const QSet<QString> &networks, const QString &wantedName);

// The link ids of the layer's linked VIAs, in list order, whose circle (radius in calibrated pixels around the
// centre) touches the copper the plane pours; the answer of QPainterPath::intersects for each.
QStringList linksTouchingPlane(const ProjectImage &layer, const CopperArea &plane);

// For every filled GND plane of the project, in layer and area order, the links it touches (linksTouchingPlane).
// They depend on the copper alone, not on the connections, so they can be found before the connectivity is rebuilt;
// the planes are looked at side by side.
QList<QStringList> groundPlaneLinks(const CADProject &project);

// What the naming of the mapped copper reads of the project's connections, worked out once: the networks named GND,
// the manual names and their conflicts (a conflict that fails the naming, or notes), and the confirmed nets of
// through VIAs. The project is read in place and must outlive it.
class ExportNetNames {
public:
    // `planeLinks`, when given, is groundPlaneLinks of the project's copper.
    explicit ExportNetNames(const CADProject &project, const QList<QStringList> *planeLinks = nullptr);
    ~ExportNetNames();
    ExportNetNames(const ExportNetNames &) = delete;
    ExportNetNames &operator=(const ExportNetNames &) = delete;

    // False when the names conflict; error() then says how.
    bool ok() const;
    const QString &error() const;
    // What the conflict checks noted, in order.
    const QStringList &notes() const;
    // Gives every primitive of the document its final "NetName" (only when ok()); on failure sets `error` (when
    // given) and returns false.
    bool name(Document &document, QString *error = nullptr) const;
    // Names the layers' primitives as name() names a document's, each with the source layer id at the same index of
    // `layerIds` (the same layer given twice is not allowed); for each layer its first failure in list order, empty
    // when it has none. Only when ok().
    QStringList nameLayers(const QList<Layer *> &layers, const QStringList &layerIds) const;

    struct Data;

private:
    std::unique_ptr<Data> d;
};

// Gives every primitive of the document its final "NetName" from the project's connections (the project must be
// the refilled and reconnected copy the document was mapped from). `planeLinks`, when given, is groundPlaneLinks of
// the same copper. Appends notes; on failure sets `error` (when given) and returns false.
bool assignExportNets(const CADProject &project, Document &document, QStringList &notes, QString *error = nullptr,
                      const QList<QStringList> *planeLinks = nullptr);

} // namespace Gerber
