#pragma once

#include "componentcatalog.h"
#include "kicadfootprintreader.h"

#include <QHash>
#include <QList>
#include <QString>

// Library proposals for recognised parts: the package index of the catalog footprints and the KiCad listing,
// and the match of each recognised part against the catalog.
namespace ComponentLibrary {

inline constexpr qsizetype kMaxMatchCandidates = 50;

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

// What matching needs of a catalog and a KiCad listing, prepared once: package token (normalised) -> the
// footprints that carry it (catalog footprints first, in source order; a footprint is listed once under each
// token of its display name, package name and id), and the comparison keys of every component definition.
// Its owner rebuilds it only when the catalog or the listing changes.
struct PackageIndex {
    struct ComponentKeys {
        qsizetype component = -1;        // index into the catalog's components
        qsizetype defaultFootprint = -1; // index of its default footprint's highest version; -1 when missing
        QString partNumber;
        QString displayName;
        QStringList markings;
    };
    QHash<QString, QList<MatchCandidate>> candidates;
    QList<ComponentKeys> components;
};

// Lower case, trimmed, only a-z and 0-9 kept: "SOIC-8" gives "soic8".
QString normalizeMatchKey(const QString &text);
// The package family with the digits that follow it ("SOIC8", "SOT235") or a chip size code ("0603"); empty
// when none. The digits may be joined by hyphens but end at any other separator, so that "SOIC-8 3.9x4.9" gives
// SOIC8 and "SOT-23-5" gives SOT235.
QString normalizePackageToken(const QString &text);
// The library group of a catalog footprint by its id.
QString packageLibraryCategory(const FootprintDefinition &footprint);
QString packageLibraryCategory(const QString &footprintId);
MatchCandidate makeMatchCandidate(const FootprintDefinition &footprint, qint32 score);

PackageIndex buildPackageIndex(const ComponentCatalog &catalog, const ExternalFootprintLibrary &external);

// One match per part, in order: the one component definition whose part number, display name or marking (the
// marking compared with the value only) matches the part, with its default footprint; else the footprints of
// the part's package token, best first, at most kMaxMatchCandidates; else no match.
QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const PackageIndex &index);
// The same with an index built for this call.
QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const ExternalFootprintLibrary &external);

} // namespace ComponentLibrary
