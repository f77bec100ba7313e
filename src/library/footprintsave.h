#pragma once

#include "componentcatalog.h"

#include <QString>
#include <QStringList>

// User footprints made in the footprint editor: the editor's limits on a footprint, and the save that appends
// it to the library's "catalog.json" as a new version or a new footprint. A saved footprint is never replaced.
namespace ComponentLibrary {

inline const QString kUserFootprintIdPrefix = QStringLiteral("user.footprint.");
inline const QString kGeneratedFootprintSource = QStringLiteral("Velmora Footprint Generator");
inline constexpr qsizetype kMaximumGeneratedFootprintPads = 256;
// The largest absolute pad centre coordinate and the largest pad width and height, in millimetres.
inline constexpr double kMaximumGeneratedFootprintMillimeters = 1000.0;
// How far a round pad's width may differ from its height, in millimetres.
inline constexpr double kRoundPadTolerance = 1e-8;

// Every problem, in a fixed order: the footprint rules, then the editor's own limits (surface mount only, at
// most 256 pads, unique pad numbers, no drill, a known shape, round pads round, 1000 mm). Empty when the
// footprint may be saved.
QStringList validateGeneratedFootprint(const FootprintDefinition &footprint);

// Appends the footprint to the library under its lock: a footprint whose id starts with "user.footprint."
// gets that id's next version, anything else a new "user.footprint." id and version "1". On success the saved
// footprint is what was stored and the catalog the whole catalog as written; on failure both are untouched,
// the error says why and "catalog.json" keeps its bytes. Blocks for the read, the asset check and the write.
bool saveUserFootprint(const QString &libraryRoot, const FootprintDefinition &footprint,
                       FootprintDefinition &savedFootprint, ComponentCatalog &catalog, QString *error = nullptr);

} // namespace ComponentLibrary
