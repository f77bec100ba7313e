/*
 * Proposes library footprints for recognised parts by comparing reduced text keys.
 * buildPackageIndex turns the catalog and the KiCad listing into a table from package token to
 * candidates, plus comparison keys for the components. matchDetectedParts first looks for a single
 * component that equals the part, and otherwise looks up the part's package token in that table.
 * Both sides pass through normalizePackageToken and normalizeMatchKey, so a changed rule there
 * affects the index and the lookup alike, and an index built earlier must be rebuilt. The index
 * refers to components and footprints by position, which ties it to the catalog it was built from.
 */
#include "partmatching.h"

#include <algorithm>
#include <array>

namespace ComponentLibrary {

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Upper case is not accepted, so callers lower the text first.
bool isKeyCharacter(QChar c) {
    return (c.unicode() >= u'a' && c.unicode() <= u'z') || isAsciiDigit(c);
}

// Hyphens, dashes and the minus sign join the digits of a package name ("SOT-23-5").
bool isHyphen(QChar c) {
    // Unicode classes the minus sign U+2212 as a mathematical symbol, not as a dash, so it needs
    // its own test.
    return c.category() == QChar::Punctuation_Dash || c.unicode() == u'\u2212';
}

void appendUnique(QStringList &keys, const QString &key) {
    if (!key.isEmpty() && !keys.contains(key))
        keys.append(key);
}

// Higher score first, then library and name without regard to case. Candidates equal in all three
// compare as equivalent, so their order is left to the sort.
bool candidateBefore(const MatchCandidate &a, const MatchCandidate &b) {
    if (a.score != b.score)
        return a.score > b.score;
    if (const int order = a.library.compare(b.library, Qt::CaseInsensitive))
        return order < 0;
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
}

const QString kExactMatchText = QStringLiteral("Exact component or marking match");
const QString kPackageHintText = QStringLiteral("Package hint '%1': verify exact variant");
const QString kNoMatchText = QStringLiteral("No reliable component or package match");

} // namespace

// Spelling variants fall together: "LM-358 N" and "lm358n" both give "lm358n". A text without any
// ASCII letter or digit gives an empty key, which callers must treat as no key rather than
// compare.
QString normalizeMatchKey(const QString &text) {
    const QString lower = text.toLower().trimmed();
    QString key;
    key.reserve(lower.size());
    for (const QChar c : lower) {
        if (isKeyCharacter(c))
            key.append(c);
    }
    return key;
}

QString normalizePackageToken(const QString &text) {
    // The order matters: a name stands before any shorter one it contains, or "TSSOP-8" would be
    // read as SSOP8. Names are also found inside longer words, so "HTSSOP-16" gives TSSOP16.
    static const std::array<QLatin1String, 15> families = {
        QLatin1String("tssop"), QLatin1String("ssop"), QLatin1String("soic"), QLatin1String("msop"),
        QLatin1String("tqfp"),  QLatin1String("lqfp"), QLatin1String("qfp"),  QLatin1String("qfn"),
        QLatin1String("dfn"),   QLatin1String("sot"),  QLatin1String("dip"),  QLatin1String("sip"),
        QLatin1String("bga"),   QLatin1String("lga"),  QLatin1String("to")};
    static const std::array<QLatin1String, 9> chipCodes = {
        QLatin1String("0201"), QLatin1String("0402"), QLatin1String("0603"),
        QLatin1String("0805"), QLatin1String("1206"), QLatin1String("1210"),
        QLatin1String("1812"), QLatin1String("2010"), QLatin1String("2512")};
    // The key, and for each of its characters whether a separator other than hyphens was dropped before it.
    const QString lower = text.toLower().trimmed();
    QString key;
    // Runs parallel to key, one flag per kept character. For "SOIC-8 3.9x4.9" the key is
    // "soic839x49"; the flag at the first 3 is set by the space, while the hyphen leaves the one
    // at 8 clear.
    QList<bool> brokenBefore;
    key.reserve(lower.size());
    bool broken = false;
    for (const QChar c : lower) {
        if (isKeyCharacter(c)) {
            key.append(c);
            brokenBefore.append(broken);
            broken = false;
        } else if (!isHyphen(c)) {
            // Stays set over a run of separators until the next kept character takes it.
            broken = true;
        }
    }
    for (const QLatin1String family : families) {
        const qsizetype at = key.indexOf(family);
        if (at < 0)
            continue;
        qsizetype end = at + family.size();
        while (end < key.size() && isAsciiDigit(key.at(end)) && !brokenBefore.at(end))
            ++end;
        // A family name counts only with a digit behind it; this keeps the "to" in a word such as
        // "photo" from being taken for a package.
        if (end > at + family.size())
            return key.mid(at, end - at).toUpper();
    }
    // Reached only when no family matched. The order of the list decides, not the position in the
    // text: "C_0603_1608Metric" gives 0603.
    for (const QLatin1String code : chipCodes) {
        if (key.contains(code))
            return code;
    }
    return QString();
}

QString packageLibraryCategory(const FootprintDefinition &footprint) { return packageLibraryCategory(footprint.id); }

// The first hit decides, so the order of the tests settles ids that contain several names. Ids
// that match nothing fall into the chip group, and candidateBefore sorts by the resulting name.
QString packageLibraryCategory(const QString &footprintId) {
    const QString id = footprintId.toLower();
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

// externalKey stays empty, which is what makes isExternal() false for a catalog footprint.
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
    // Each field is read on its own: joined, the digits of one would run on into the next.
    for (const FootprintDefinition &footprint : catalog.footprints) {
        // Three fields that all yield "soic8" list the footprint once; differing tokens list it
        // under each of them, and a field without a token adds nothing.
        QStringList keys;
        for (const QString &field : {footprint.display_name, footprint.package_name, footprint.id})
            appendUnique(keys, normalizeMatchKey(normalizePackageToken(field)));
        for (const QString &key : std::as_const(keys))
            index.candidates[key].append(makeMatchCandidate(footprint, 70));
    }
    // Appended after the catalog footprints, an order the stable sort in matchDetectedParts keeps
    // for equal candidates. An entry whose name holds no package token is left out and cannot be
    // proposed.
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
    index.components.reserve(catalog.components.size());
    for (qsizetype i = 0; i < catalog.components.size(); ++i) {
        const ComponentDefinition &component = catalog.components.at(i);
        PackageIndex::ComponentKeys keys;
        keys.component = i;
        // The subtraction gives a list position only because the returned pointer points into
        // catalog.footprints; a pointer to a copy would make it meaningless.
        if (const FootprintDefinition *footprint = highestVersionFootprint(catalog, component.default_footprint_id))
            keys.defaultFootprint = footprint - catalog.footprints.constData();
        keys.partNumber = normalizeMatchKey(component.part_number);
        keys.displayName = normalizeMatchKey(component.display_name);
        for (const QString &marking : component.markings)
            keys.markings.append(normalizeMatchKey(marking));
        // Added even without a default footprint, so that the list stays parallel to the catalog's
        // components; matching skips such entries.
        index.components.append(keys);
    }
    return index;
}

QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const PackageIndex &index) {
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
        match.statusText = kNoMatchText;

        const QString valueKey = normalizeMatchKey(part.value_or_marking);
        const QString typeKey = normalizeMatchKey(part.component_type);
        const PackageIndex::ComponentKeys *exact = nullptr;
        int exactCount = 0;
        // A component without a default footprint is passed over, so it neither matches nor makes
        // another component's match ambiguous.
        for (const PackageIndex::ComponentKeys &keys : index.components) {
            // An index prepared for another catalog names nothing here.
            if (keys.defaultFootprint < 0 || keys.defaultFootprint >= catalog.footprints.size() ||
                keys.component >= catalog.components.size())
                continue;
            // The empty checks are needed because a blank value would otherwise equal every blank
            // part number, name or marking.
            const bool byValue = !valueKey.isEmpty() && (valueKey == keys.partNumber || valueKey == keys.displayName ||
                                                         keys.markings.contains(valueKey));
            const bool byType = !typeKey.isEmpty() && (typeKey == keys.partNumber || typeKey == keys.displayName);
            if (byValue || byType) {
                exact = &keys;
                // A second hit makes the match ambiguous and ends the search. Two definitions
                // sharing a part number, for instance two versions, thus lead to a package hint
                // instead of an arbitrary choice.
                if (++exactCount > 1)
                    break;
            }
        }
        if (exactCount == 1) {
            const ComponentDefinition &component = catalog.components.at(exact->component);
            match.status = MatchStatus::ExactMatch;
            match.matchedComponentId = component.id;
            match.matchedComponentVersion = component.version;
            match.statusText = kExactMatchText;
            match.candidates = {makeMatchCandidate(catalog.footprints.at(exact->defaultFootprint), 100)};
            matches.append(match);
            continue;
        }

        // The space keeps the digits of the two fields apart: type "SOT-23" with value "5" gives
        // SOT23, where plain joining would give SOT235.
        const QString token = normalizePackageToken(part.component_type + QLatin1Char(' ') + part.value_or_marking);
        const QString key = normalizeMatchKey(token);
        // value() returns a list of its own, so sorting and cutting it leave the shared index
        // unchanged; an unknown key gives an empty list.
        if (!key.isEmpty())
            match.candidates = index.candidates.value(key);
        // Candidates from buildPackageIndex all score 70, so library and name decide here. The cut
        // must follow the sort, or better candidates could be lost.
        std::stable_sort(match.candidates.begin(), match.candidates.end(), candidateBefore);
        if (match.candidates.size() > kMaxMatchCandidates)
            match.candidates.resize(kMaxMatchCandidates);
        if (!match.candidates.isEmpty()) {
            match.status = MatchStatus::PackageHint;
            match.statusText = kPackageHintText.arg(token);
        }
        matches.append(match);
    }
    return matches;
}

// Walks the whole catalog and listing on each call; to match repeatedly, build the index once and
// use the other overload.
QList<PartMatch> matchDetectedParts(const QList<DetectedPart> &parts, const ComponentCatalog &catalog,
                                    const ExternalFootprintLibrary &external) {
    return matchDetectedParts(parts, catalog, buildPackageIndex(catalog, external));
}

} // namespace ComponentLibrary
