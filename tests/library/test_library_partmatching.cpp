#include "builtinfootprints.h"
#include "componentcatalog.h"
#include "partmatching.h"

#include <QtTest>

using namespace ComponentLibrary;

// Versions of definitions, the package index the Detected tab keeps, and the rows matching gives it.
class TestPartMatching : public QObject {
    Q_OBJECT

private slots:
    void versionOrder_data();
    void versionOrder();
    void highestVersionIsNumeric();
    void packageTokens_data();
    void packageTokens();
    void packageIndex();
    void matching_data();
    void matching();
    void atMostFiftyCandidatesInOrder();
};

void TestPartMatching::versionOrder_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("numbers, not text") << "1.10"
                                       << "1.2" << 1;
    QTest::newRow("equal") << "2.0"
                           << "2.0" << 0;
    QTest::newRow("leading zeros") << "1.01"
                                   << "1.1" << 0;
    QTest::newRow("longer is newer") << "1.2.1"
                                     << "1.2" << 1;
    QTest::newRow("beyond 64 bits") << "1.100000000000000000000"
                                    << "1.99999999999999999999" << 1;
    QTest::newRow("words by text") << "1.beta"
                                   << "1.alpha" << 1;
    QTest::newRow("number against word by text") << "1.10"
                                                 << "1.a" << -1;
    QTest::newRow("legacy") << "legacy"
                            << "20211014" << 1;
}

void TestPartMatching::versionOrder() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareDefinitionVersions(a, b), order);
    QCOMPARE(compareDefinitionVersions(b, a), -order);
}

void TestPartMatching::highestVersionIsNumeric() {
    ComponentCatalog catalog;
    FootprintDefinition footprint = chip0603Footprint();
    footprint.version = QStringLiteral("1.2");
    catalog.footprints.append(footprint);
    footprint.version = QStringLiteral("1.10");
    footprint.display_name = QStringLiteral("newest");
    catalog.footprints.append(footprint);
    footprint.version = QStringLiteral("1.010");
    footprint.display_name = QStringLiteral("same version, later");
    catalog.footprints.append(footprint);
    const FootprintDefinition *best = highestVersionFootprint(catalog, footprint.id);
    QVERIFY(best);
    QCOMPARE(best->display_name, QStringLiteral("newest"));
    QVERIFY(!highestVersionFootprint(catalog, footprint.id.toUpper()));
}

void TestPartMatching::packageTokens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");
    QTest::newRow("soic") << "IC SOIC-8 LM358"
                          << "SOIC8";
    QTest::newRow("tssop before ssop") << "TSSOP-20"
                                       << "TSSOP20";
    QTest::newRow("digits joined by hyphens") << "SOT-23-5"
                                              << "SOT235";
    QTest::newRow("digits end at a space") << "SOIC-8 3.9x4.9"
                                           << "SOIC8";
    QTest::newRow("digits end at an underscore") << "SOIC-8_3.9x4.9mm_P1.27mm"
                                                 << "SOIC8";
    QTest::newRow("digits end at a dot") << "footprint.sot23_3"
                                         << "SOT23";
    QTest::newRow("a dash joins like a hyphen") << QString::fromUtf8("SOT\u201123") << "SOT23";
    QTest::newRow("no digit after a space") << "SOIC 8"
                                            << "";
    QTest::newRow("only the first occurrence") << "motor driver TO-220"
                                               << "";
    QTest::newRow("chip code") << "Resistor 0603 10k"
                               << "0603";
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("letters outside a-z") << QString::fromUtf8("резистор") << "";
}

void TestPartMatching::packageTokens() {
    QFETCH(QString, text);
    QFETCH(QString, token);
    QCOMPARE(normalizePackageToken(text), token);
}

namespace {

ExternalFootprintEntry kicadEntry(const char *library, const char *name) {
    return ExternalFootprintEntry{
        QStringLiteral("kicad"), QLatin1String(library), QLatin1String(name),
        QStringLiteral("/kicad/%1.pretty/%2.kicad_mod").arg(QLatin1String(library), QLatin1String(name))};
}

ExternalFootprintLibrary kicadListing() {
    ExternalFootprintLibrary external;
    external.entries = {kicadEntry("Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm"),
                        kicadEntry("Package_TO_SOT_SMD", "SOT-23-5"), kicadEntry("Package_TO_SOT_SMD", "SOT-23"),
                        kicadEntry("Resistor_SMD", "R_0603_1608Metric")};
    return external;
}

QStringList candidateNames(const PartMatch &match) {
    QStringList names;
    for (const MatchCandidate &candidate : match.candidates)
        names.append(candidate.library + QLatin1Char(':') + candidate.name);
    return names;
}

} // namespace

void TestPartMatching::packageIndex() {
    ComponentCatalog catalog;
    catalog.footprints = builtinFootprints();
    const PackageIndex index = buildPackageIndex(catalog, kicadListing());
    auto ids = [&index](const char *key) {
        QStringList result;
        for (const MatchCandidate &candidate : index.candidates.value(QLatin1String(key)))
            result.append(candidate.isExternal() ? candidate.externalKey : candidate.footprintId);
        return result;
    };
    // Each field gives its own token, and a footprint is listed once under each.
    QCOMPARE(ids("soic8"), QStringList({soic8Footprint().id, externalFootprintKey(kicadListing().entries.at(0))}));
    QCOMPARE(ids("sot23"), QStringList({sot23Footprint().id, externalFootprintKey(kicadListing().entries.at(2))}));
    QCOMPARE(ids("sot233"), QStringList({sot23Footprint().id}));
    QCOMPARE(ids("sot235"), QStringList({externalFootprintKey(kicadListing().entries.at(1))}));
    QCOMPARE(ids("sot223"), QStringList({sot223Footprint().id}));
    QVERIFY(!index.candidates.contains(QStringLiteral("soic839")));
    const MatchCandidate soic = index.candidates.value(QStringLiteral("soic8")).first();
    QCOMPARE(soic.library, QStringLiteral("Package_SO"));
    QCOMPARE(soic.score, 70);
    QCOMPARE(soic.footprintVersion, soic8Footprint().version);
    QCOMPARE(ids("0603").size(), 2);
}

void TestPartMatching::matching_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("catalogChange");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QStringList>("candidates");
    const QString exact = QStringLiteral("Exact component or marking match");
    const QString none = QStringLiteral("No reliable component or package match");
    // Every version of a catalog footprint is a candidate (the older one is named "older").
    const QStringList sot23 = {"Package_TO_SOT_SMD:older", "Package_TO_SOT_SMD:SOT-23",
                               "Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)"};
    const int exactMatch = int(MatchStatus::ExactMatch);
    const int hint = int(MatchStatus::PackageHint);
    const int noMatch = int(MatchStatus::NoMatch);
    QTest::newRow("part number, any case and punctuation")
        << ""
        << "bc 817/40"
        << "" << exactMatch << exact << QStringList{"Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)"};
    QTest::newRow("marking with the value")
        << "Transistor"
        << "6c"
        << "" << exactMatch << exact << QStringList{"Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)"};
    QTest::newRow("display name with the type")
        << "BC817-40"
        << "SOT-23"
        << "" << exactMatch << exact << QStringList{"Package_TO_SOT_SMD:SOT-23-3 (Nexperia reflow)"};
    QTest::newRow("marking not with the type") << "6C"
                                               << ""
                                               << "" << noMatch << none << QStringList();
    QTest::newRow("two components match") << ""
                                          << "BC817-40 SOT-23"
                                          << "twin" << hint << "Package hint 'SOT23': verify exact variant" << sot23;
    QTest::newRow("default footprint missing") << "NPN"
                                               << "BC817-40 SOT-23"
                                               << "noFootprint" << hint << "Package hint 'SOT23': verify exact variant"
                                               << QStringList{"Package_TO_SOT_SMD:SOT-23"};
    QTest::newRow("package from type and value")
        << "IC"
        << "SOIC-8 LM358"
        << "" << hint << "Package hint 'SOIC8': verify exact variant"
        << QStringList{"Package_SO:SOIC-8 3.9x4.9 P1.27", "Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"};
    QTest::newRow("SOT-23-5 stays apart")
        << "Regulator"
        << "SOT-23-5"
        << "" << hint << "Package hint 'SOT235': verify exact variant" << QStringList{"Package_TO_SOT_SMD:SOT-23-5"};
    QTest::newRow("chip size code") << "Resistor"
                                    << "0603 10k"
                                    << "" << hint << "Package hint '0603': verify exact variant"
                                    << QStringList{"Chip_SMD:0603 (1608 Metric)", "Resistor_SMD:R_0603_1608Metric"};
    QTest::newRow("nothing") << ""
                             << ""
                             << "" << noMatch << none << QStringList();
    QTest::newRow("letters outside a-z") << QString::fromUtf8("Резистор") << QString::fromUtf8("маркировка") << ""
                                         << noMatch << none << QStringList();
}

void TestPartMatching::matching() {
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, catalogChange);
    QFETCH(int, status);
    QFETCH(QString, statusText);
    QFETCH(QStringList, candidates);
    ComponentCatalog catalog;
    catalog.footprints = builtinFootprints();
    FootprintDefinition older = sot23Footprint();
    older.version = QStringLiteral("1.0");
    older.display_name = QStringLiteral("older");
    catalog.footprints.prepend(older);
    ComponentDefinition component = bc817Component();
    catalog.components = {component};
    if (catalogChange == QLatin1String("twin")) {
        component.id = QStringLiteral("component.other.bc817_40");
        catalog.components.append(component);
    } else if (catalogChange == QLatin1String("noFootprint")) {
        catalog.footprints.removeIf([](const FootprintDefinition &f) { return f.id == sot23Footprint().id; });
    }
    DetectedPart part;
    part.detected_index = 7;
    part.reference_designator = QStringLiteral("<b>Q1</b>");
    part.component_type = type;
    part.value_or_marking = value;
    part.confidence = 0.5;
    const QList<PartMatch> matches = matchDetectedParts({part, DetectedPart()}, catalog, kicadListing());
    QCOMPARE(matches.size(), 2);
    const PartMatch &match = matches.first();
    QCOMPARE(match.index, 7);
    QCOMPARE(match.reference_designator, part.reference_designator);
    QCOMPARE(match.confidence, 0.5);
    QCOMPARE(int(match.status), status);
    QCOMPARE(match.statusText, statusText);
    QCOMPARE(candidateNames(match), candidates);
    if (match.status == MatchStatus::ExactMatch) {
        QCOMPARE(match.matchedComponentId, component.id);
        QCOMPARE(match.matchedComponentVersion, component.version);
        QCOMPARE(match.candidates.first().score, 100);
        QCOMPARE(match.candidates.first().footprintVersion, sot23Footprint().version);
    } else {
        QVERIFY(match.matchedComponentId.isEmpty());
        for (const MatchCandidate &candidate : match.candidates)
            QCOMPARE(candidate.score, 70);
    }
    QCOMPARE(matches.at(1).index, -1);
    QCOMPARE(matches.at(1).status, MatchStatus::NoMatch);
}

void TestPartMatching::atMostFiftyCandidatesInOrder() {
    ComponentCatalog catalog;
    ExternalFootprintLibrary external;
    for (int i = 0; i < 60; ++i) {
        FootprintDefinition footprint = chip0805Footprint();
        footprint.id = QStringLiteral("footprint.0805_%1").arg(i);
        footprint.display_name = QStringLiteral("%1 0805").arg(QChar(u'z' - i % 26));
        catalog.footprints.append(footprint);
        external.entries.append(kicadEntry(i % 2 ? "a_lib" : "B_lib", qPrintable(QStringLiteral("C_0805_%1").arg(i))));
    }
    DetectedPart part;
    part.value_or_marking = QStringLiteral("0805");
    const PackageIndex index = buildPackageIndex(catalog, external);
    const QList<PartMatch> matches = matchDetectedParts({part}, catalog, index);
    const QList<MatchCandidate> &candidates = matches.first().candidates;
    QCOMPARE(candidates.size(), kMaxMatchCandidates);
    QList<MatchCandidate> all = index.candidates.value(QStringLiteral("0805"));
    QCOMPARE(all.size(), 120);
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const MatchCandidate &a = candidates.at(i - 1);
        const MatchCandidate &b = candidates.at(i);
        const int library = a.library.compare(b.library, Qt::CaseInsensitive);
        QVERIFY(library < 0 || (library == 0 && a.name.compare(b.name, Qt::CaseInsensitive) <= 0));
    }
    // "a_lib" sorts before "B_lib" and "Chip_SMD" without regard to case: the first 50 are all KiCad entries.
    QCOMPARE(candidates.first().library, QStringLiteral("a_lib"));
    QCOMPARE(candidates.last().library, QStringLiteral("B_lib"));
}

QTEST_GUILESS_MAIN(TestPartMatching)
#include "test_library_partmatching.moc"
