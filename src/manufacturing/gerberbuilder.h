#pragma once

#include "cadproject.h"
#include "gerbermapping.h"

#include <QString>

#include <functional>
#include <optional>

// The CAD-to-Gerber builder: every CAD layer of a refilled, reconnected copy of the project becomes one Gerber
// layer of flashes, draws and regions with stable ids, shared apertures and net names. The caller's project is
// never changed.
namespace Gerber {

// The document only on success; on failure none, with one message in `error` (cleared first). A project whose
// copper the caller has just refilled (`refilled`) is not checked for it again. With `connectionsCurrent` the
// project's connection list is the one a connectivity rebuild of it gives, and its nets are read without one.
// `beforeNetNames`, when given, is called on a thread of the pool with the document as it is before its net names
// are given (a copy of its own), beside its validation, while the connectivity rebuild they wait for may still run
// and the names are given; what it makes is to be used only when the build succeeds (the document may yet prove
// invalid). The build returns only after it has returned.
std::optional<MappedDocument> buildGerberDocument(const CADProject &project, const CoordinateContext &context,
                                                  QString *error = nullptr, bool refilled = false,
                                                  bool connectionsCurrent = false,
                                                  const std::function<void(const Document &)> &beforeNetNames = {});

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
