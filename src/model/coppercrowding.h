#pragma once

#include "cadproject.h"

#include <QString>

// How crowded the copper of a project is, as the connectivity rebuild and the area fills will meet it. The rebuild
// finds contacts by pairing each copper object with those near it; on a real board each object is near a few
// others (the real board of the benchmarks: 29 at most, about 1 contact per object). Copper can be stacked on one
// spot or laid across all the rest, by a file from someone else or by hand, so that the rebuild would pair nearly
// everything with everything. Such copper is not refused when a project is read or saved (whatever the program
// lets a user draw opens again): the rebuild, the fill and the export ask here first and report the named object
// instead of running work that grows with the square of the copper.
//
// Checked on every copper CAD layer, over trace segments (grown by half their width), SMD pads, VIAs, the pads of
// placed footprints and copper areas:
// - an object lies within the box of at most kMaximumCoveringAreas copper areas;
// - the boxes of a layer's objects meet each other at most kCandidateAllowance times plus kCandidatesPerObject
//   times per object: the pairs the rebuild has to look at;
// - the objects touch each other in at most kContactAllowance pairs plus kContactsPerObject per object of the
//   project: the connection records the rebuild keeps and the save writes (a VIA fence along one trace, a field
//   of thermal VIAs in one pad are a contact per VIA);
// - the copper areas lie over objects at most kAreaCoverAllowance times plus kAreaCoversPerObject times per
//   object: what the area fills are cut around (a plane over every layer is about one time per object; on the
//   real board each plane over its busiest layer costs about 2.5 s and 350 MB of rebuild, and two fit).
namespace CopperCrowding {

inline constexpr int kMaximumCoveringAreas = 256;
inline constexpr qint64 kCandidatesPerObject = 64;
inline constexpr qint64 kCandidateAllowance = 20000000;
inline constexpr qint64 kContactsPerObject = 8;
inline constexpr qint64 kContactAllowance = 100000;
inline constexpr qint64 kAreaCoversPerObject = 1;
inline constexpr qint64 kAreaCoverAllowance = 5000;

// The first problem, as a sentence naming the object and its layer; empty when the copper is like a board's.
QString problem(const CADProject &project);
QString problem(const QList<ProjectImage> &layers, const QList<ComponentLibrary::ComponentInstance> &instances);

} // namespace CopperCrowding
