#include "partmatching.h"

#include <array>

namespace ComponentLibrary {

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QString normalizeMatchKey(const QString &text) {
    const QString lower = text.toLower().trimmed();
    QString key;
    key.reserve(lower.size());
    for (const QChar c : lower) {
        if ((c.unicode() >= u'a' && c.unicode() <= u'z') || isAsciiDigit(c))
            key.append(c);
    }
    return key;
}

QString normalizePackageToken(const QString &text) {
    static const std::array<QLatin1String, 15> families = {
        QLatin1String("tssop"), QLatin1String("ssop"), QLatin1String("soic"), QLatin1String("msop"),
        QLatin1String("tqfp"),  QLatin1String("lqfp"), QLatin1String("qfp"),  QLatin1String("qfn"),
        QLatin1String("dfn"),   QLatin1String("sot"),  QLatin1String("dip"),  QLatin1String("sip"),
        QLatin1String("bga"),   QLatin1String("lga"),  QLatin1String("to")};
    static const std::array<QLatin1String, 9> chipCodes = {
        QLatin1String("0201"), QLatin1String("0402"), QLatin1String("0603"),
        QLatin1String("0805"), QLatin1String("1206"), QLatin1String("1210"),
        QLatin1String("1812"), QLatin1String("2010"), QLatin1String("2512")};
    const QString key = normalizeMatchKey(text);
    for (const QLatin1String family : families) {
        const qsizetype at = key.indexOf(family);
        if (at < 0)
            continue;
        qsizetype end = at + family.size();
        while (end < key.size() && isAsciiDigit(key.at(end)))
            ++end;
        if (end > at + family.size())
            return key.mid(at, end - at).toUpper();
    }
    for (const QLatin1String code : chipCodes) {
        if (key.contains(code))
            return code;
    }
    return QString();
}

QString packageLibraryCategory(const FootprintDefinition &footprint) {
    const QString id = footprint.id.toLower();
    if (id.contains(QLatin1String("sot")))
        return QStringLiteral("Package_TO_SOT_SMD");
    if (id.contains(QLatin1String("soic")) || id.contains(QLatin1String("ssop")) || id.contains(QLatin1String("tssop")))
        return QStringLiteral("Package_SO");
    if (id.contains(QLatin1String("qfp")) || id.contains(QLatin1String("qfn")))
        return QStringLiteral("Package_QFP_QFN");
    if (id.contains(QLatin1String("dip")) || id.contains(QLatin1String("sip")))
        return QStringLiteral("Package_DIP_SIP");
    if (id.contains(QLatin1String("connector")))
        return QStringLiteral("Connector");
    return QStringLiteral("Chip_SMD");
}

MatchCandidate makeMatchCandidate(const FootprintDefinition &footprint, qint32 score) {
    MatchCandidate candidate;
    candidate.name = footprint.display_name;
    candidate.library = packageLibraryCategory(footprint);
    candidate.footprintId = footprint.id;
    candidate.footprintVersion = footprint.version;
    candidate.score = score;
    return candidate;
}

PackageIndex buildPackageIndex(const ComponentCatalog &catalog, const ExternalFootprintLibrary &external) {
    PackageIndex index;
    for (const FootprintDefinition &footprint : catalog.footprints) {
        const QString key = normalizeMatchKey(normalizePackageToken(
            footprint.display_name + QLatin1Char(' ') + footprint.package_name + QLatin1Char(' ') + footprint.id));
        if (!key.isEmpty())
            index.candidates[key].append(makeMatchCandidate(footprint, 70));
    }
    for (const ExternalFootprintEntry &entry : external.entries) {
        const QString key = normalizeMatchKey(normalizePackageToken(entry.footprintName));
        if (key.isEmpty())
            continue;
        MatchCandidate candidate;
        candidate.name = entry.footprintName;
        candidate.library = entry.library;
        candidate.externalKey = externalFootprintKey(entry);
        candidate.score = 70;
        index.candidates[key].append(candidate);
    }
    return index;
}

QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &, const PackageIndex &) {
    QList<PartMatch> matches;
    matches.reserve(parts.size());
    for (const DetectedPart &part : parts) {
        PartMatch match;
        match.index = part.detected_index;
        match.reference_designator = part.reference_designator;
        match.component_type = part.component_type;
        match.value_or_marking = part.value_or_marking;
        match.confidence = part.confidence;
        match.status = MatchStatus::NoMatch;
        match.statusText = QStringLiteral("No reliable component or package match");
        matches.append(match);
    }
    return matches;
}

QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const ExternalFootprintLibrary &external) {
    return matchDetectedParts(parts, catalog, buildPackageIndex(catalog, external));
}

} // namespace ComponentLibrary
