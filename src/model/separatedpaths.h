#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

#include <utility>

class CADProject;
struct CopperArea;
class ProjectImage;

// A painter path computes its bounds and its drawing form on first use and keeps them inside the data that its
// copies share, from const functions and without a lock. Project data copied for another thread therefore gets
// its painter paths copied apart, so that neither thread writes into what the other one reads.

// The same elements and fill rule in data of its own.
QPainterPath separatedPath(const QPainterPath &path);
// The same elements with the given fill rule, in data of its own.
QPainterPath separatedPath(const QPainterPath &path, Qt::FillRule rule);

// Makes the bounds and control point bounds of the area's fill and precise outline paths, which a painter path
// otherwise makes on first use inside the data its copies share. Made on the one thread that holds the area, the
// paths may then be read from several threads at once (painting them makes only a drawing form of their own,
// which no reader of the paths touches).
void makeSharedPathBounds(const CopperArea &area);

// The subpaths of the path as polygons, exactly as QPainterPath::toSubpathPolygons() gives them, but each holding
// only its own points: Qt's own clears one list for every subpath, and the clear of a shared list in Qt 6 keeps
// its capacity, so every polygon after the largest holds that one's storage (a plane's outline and thousands of
// small holes).
QList<QPolygonF> subpathPolygons(const QPainterPath &path);

// Separates the fill and precise outline paths of every copper area of the layers. Only the layers that hold
// copper areas are touched; everything else stays shared.
void separateCopperAreaPaths(QList<ProjectImage> &layers);

// The fill rules of every copper area's fill and precise outline paths, by layer and area. A fill rule is kept
// beside what a path computes on first use, so it is read on the thread that uses the paths.
using CopperAreaFillRules = QList<QList<std::pair<Qt::FillRule, Qt::FillRule>>>;
CopperAreaFillRules copperAreaFillRules(const QList<ProjectImage> &layers);

// Separates the paths as separateCopperAreaPaths does, but on the thread that is handed the copy: it only reads the
// paths' elements, which nothing writes while they are shared, and takes the fill rules read beforehand on the
// thread that uses them (for the layers and areas the rules name; any others are separated as they are).
void separateCopperAreaPaths(QList<ProjectImage> &layers, const CopperAreaFillRules &rules);

// The one way to hand a project to another thread: a copy whose lists stay implicitly shared (their counts are
// atomic and every write detaches) and whose copper areas' painter paths are its own.
CADProject workerSnapshot(const CADProject &project);
