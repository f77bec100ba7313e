#pragma once

#include "cadproject.h"

#include <QString>

// How crowded the copper of a project is, as the connectivity rebuild will meet it. The rebuild finds contacts by
// pairing each copper object with those near it; on a real board each object is near a few others (the real board
// of the benchmarks: 29 at most, about 2 on average). A file from someone else can stack thousands of objects on
// one spot or lay long ones across all the others, so that the rebuild pairs nearly everything with everything and
// the save writes millions of contacts. Such copper is refused when a project is read, with the object named, so
// that what the reader accepts is rebuilt in time and memory that grow with the file, not with its square.
//
// Checked on every copper CAD layer, over trace segments (grown by half their width), SMD pads, VIAs, the pads of
// placed footprints and copper areas:
// - an object touches at most kMaximumTouchedObjects others (its segments each, for a trace): eight times the most
//   the real board has;
// - an object lies within the box of at most kMaximumCoveringAreas copper areas, and an area meets at most
//   kMaximumTouchedObjects other areas;
// - the boxes of the layer's objects meet each other at most kCandidateAllowance times plus kCandidatesPerObject
//   times per object: the pairs the rebuild has to look at;
// - where two copper areas meet, the objects within the box of the one times those within the box of the other
//   are at most kMaximumMeetingAreaWork: their contact is worked out on fills cut around all of them (two planes
//   over the whole real board, 5,000 objects each, took 25 s);
// - all contacts together, written as connection records (kRecordsPerContact each at most), take at most
//   kContactGrowthFactor times the file's own size (plus the reader's allowance): the saved file can grow by a few
//   times what it read, not by hundreds (the real board's records take a third of its file).
namespace CopperCrowding {

inline constexpr int kMaximumTouchedObjects = 256;
inline constexpr qint64 kRecordsPerContact = 2;
inline constexpr qint64 kContactGrowthFactor = 4;
inline constexpr int kMaximumCoveringAreas = 256;
inline constexpr qint64 kCandidatesPerObject = 64;
inline constexpr qint64 kCandidateAllowance = 20000000;
inline constexpr qint64 kMaximumMeetingAreaWork = 2000000;

// The first problem, as a refusal naming the object and its layer; empty when the copper is like a board's.
// fileBytes: the size of the file the project was read from.
QString problem(const CADProject &project, qint64 fileBytes);

} // namespace CopperCrowding
