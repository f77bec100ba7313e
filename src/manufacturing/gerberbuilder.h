#pragma once

#include "cadproject.h"
#include "gerbermapping.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The CAD-to-Gerber builder: every CAD layer of a refilled, reconnected copy of the project becomes one Gerber
// layer of flashes, draws and regions with stable ids, shared apertures and net names. The caller's project is
// never changed.
namespace Gerber {

// The document only on success; on failure none, with one message in `error` (cleared first). A project whose
// copper the caller has just refilled (`refilled`) is not checked for it again. With `connectionsCurrent` the
// project's connection list is the one a connectivity rebuild of it gives, and its nets are read without one.
// `beforeNetNames`, when given, is called on a thread of the pool with the document as it is before its net names
// are given (a copy of its own), while the connectivity rebuild they wait for may still run and the names are
// given; what it makes is to be used only when the build succeeds (the document may yet prove invalid). When every
// layer with copper contact rules is a copper layer, the regions of those layers' areas are left out of that
// document, so that it is called beside their clearance; otherwise it is called beside the validation of the whole
// document. The build returns only after it has returned.
//
// `areasAhead`, when given, holds what the areas of the layers with copper contact rules add, started by the caller
// for the project's layers and `context`: the build waits for it there instead of making it.
class ContactRulesAreasAhead;
std::optional<MappedDocument> buildGerberDocument(const CADProject &project, const CoordinateContext &context,
                                                  QString *error = nullptr, bool refilled = false,
                                                  bool connectionsCurrent = false,
                                                  const std::function<void(const Document &)> &beforeNetNames = {},
                                                  ContactRulesAreasAhead *areasAhead = nullptr);

// What the areas of one layer with copper contact rules add (addContactRulesAreaRegions: their regions and the
// clearance).
struct ContactRulesAreas {
    Layer regions;
    MappedDocument part;
    QString error;
    bool ok = false;
};

// The areas of every CAD layer with copper contact rules that the context places, started on the pool the largest
// first, as the build would start them: their clearance is the longest work of the mapping, and so begins before
// the checks and copies that come ahead of the build. The layers are held by a copy of the list; waits for every
// task as it goes.
class ContactRulesAreasAhead {
public:
    ContactRulesAreasAhead(const QList<ProjectImage> &layers, const CoordinateContext &context);
    ~ContactRulesAreasAhead();
    ContactRulesAreasAhead(const ContactRulesAreasAhead &) = delete;
    ContactRulesAreasAhead &operator=(const ContactRulesAreasAhead &) = delete;

    // Whether the areas of the layer at that index were started.
    bool has(qsizetype layerIndex) const;
    // Its areas, once their task is done.
    ContactRulesAreas &take(qsizetype layerIndex);

private:
    struct Started;
    QList<ProjectImage> m_layers;
    std::vector<std::unique_ptr<Started>> m_started; // by layer index
};

// Fills `gerberLayer` with the id, file function, side, copper number, revision and attributes of the CAD layer.
bool gerberLayerForCadLayer(const ProjectImage &cadLayer, int copperLayerCount, qint64 sourceRevision,
                            Layer &gerberLayer, QString *error = nullptr);

// 2 + the largest physical index of the INNER copper CAD layers (an index below 1 counting as 1); 2 without any.
int copperLayerCount(const CADProject &project);

// A painter path computes its bounds on first use and stores them in data it shares with its copies, without a
// lock. Called before other threads read the project's copper area paths, it computes them, so that they are
// only read from then on.
void computeSharedPathBounds(const CADProject &project);

} // namespace Gerber
