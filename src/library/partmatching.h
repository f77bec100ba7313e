#pragma once

#include "componentcatalog.h"
#include "kicadfootprintreader.h"

#include <QHash>
#include <QList>
#include <QString>

// Library proposals for recognised parts: the package index of the catalog footprints and the KiCad listing,
// and the match of each recognised part against the catalog.
namespace ComponentLibrary {

struct MatchCandidate {
    QString name;    // footprint display name (catalog) or footprint name (KiCad entry)
    QString library; // library group of a catalog footprint, or the KiCad library name
    QString footprintId;
    QString footprintVersion;
    QString externalKey; // of a KiCad entry; empty for a catalog footprint
    qint32 score = 0;    // 100 for the footprint of an exact component match, 70 for a package hint

    bool isExternal() const { return !externalKey.isEmpty(); }
    bool operator==(const MatchCandidate &) const = default;
};

enum class MatchStatus : qint32 { ExactMatch = 0, PackageHint = 1, NoMatch = 2 };

struct PartMatch {
    qint32 index = -1;
    QString reference_designator;
    QString component_type;
    QString value_or_marking;
    double confidence = 0.0;
    MatchStatus status = MatchStatus::NoMatch;
    QString matchedComponentId;
    QString matchedComponentVersion;
    QString statusText;
    QList<MatchCandidate> candidates; // best first

    // The best candidate, or null.
    const MatchCandidate *firstCandidate() const { return candidates.isEmpty() ? nullptr : &candidates.first(); }
};

// Package token (normalised) -> the footprints that carry it, catalog footprints first, in source order. It
// depends only on the catalog's footprints and the KiCad listing, so its owner rebuilds it only when one of
// them changes.
struct PackageIndex {
    QHash<QString, QList<MatchCandidate>> candidates;
};

// Lower case, trimmed, only a-z and 0-9 kept: "SOIC-8" gives "soic8".
QString normalizeMatchKey(const QString &text);
// The package family with its digits ("SOIC8", "SOT235") or a chip size code ("0603"); empty when none.
QString normalizePackageToken(const QString &text);
// The library group of a catalog footprint by its id.
QString packageLibraryCategory(const FootprintDefinition &footprint);
MatchCandidate makeMatchCandidate(const FootprintDefinition &footprint, qint32 score);

PackageIndex buildPackageIndex(const ComponentCatalog &catalog, const ExternalFootprintLibrary &external);

// One match per part, in order. Matching against the catalog is not part of this build yet: every part is
// reported without a reliable match.
QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const PackageIndex &index);
// The same with an index built for this call.
QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const ExternalFootprintLibrary &external);

} // namespace ComponentLibrary
