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
    void everyPartIsReportedInOrder();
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
    QTest::newRow("digits run on") << "SOT-23-5"
                                   << "SOT235";
    QTest::newRow("only the first occurrence") << "motor driver TO-220"
                                               << "";
    QTest::newRow("chip code") << "Resistor 0603 10k"
                               << "0603";
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("letters outside a-z") << "резистор"
                                         << "";
}

void TestPartMatching::packageTokens() {
    QFETCH(QString, text);
    QFETCH(QString, token);
    QCOMPARE(normalizePackageToken(text), token);
}

void TestPartMatching::packageIndex() {
    ComponentCatalog catalog;
    FootprintDefinition soic = soic8Footprint();
    soic.display_name = QStringLiteral("SOIC-8");
    soic.package_name = QStringLiteral("SOIC-8");
    catalog.footprints = {chip0603Footprint(), soic};
    ExternalFootprintLibrary external;
    const ExternalFootprintEntry entry{QStringLiteral("kicad"), QStringLiteral("Package_SO"), QStringLiteral("SOIC-8"),
                                       QStringLiteral("/x.kicad_mod")};
    external.entries = {entry};
    const PackageIndex index = buildPackageIndex(catalog, external);
    const QList<MatchCandidate> candidates = index.candidates.value(QStringLiteral("soic8"));
    QCOMPARE(candidates.size(), 2);
    QCOMPARE(candidates.at(0).footprintId, soic.id);
    QCOMPARE(candidates.at(0).library, QStringLiteral("Package_SO"));
    QCOMPARE(candidates.at(0).score, 70);
    QVERIFY(candidates.at(1).isExternal());
    QCOMPARE(candidates.at(1).externalKey, externalFootprintKey(entry));
    QCOMPARE(index.candidates.value(QStringLiteral("0603")).size(), 1);
}

void TestPartMatching::everyPartIsReportedInOrder() {
    DetectedPart first;
    first.detected_index = 4;
    first.reference_designator = QStringLiteral("U1");
    first.value_or_marking = QStringLiteral("SOIC-8");
    DetectedPart second;
    second.detected_index = 1;
    ComponentCatalog catalog;
    catalog.footprints = builtinFootprints();
    const QList<PartMatch> matches = matchDetectedParts({first, second}, catalog, ExternalFootprintLibrary());
    QCOMPARE(matches.size(), 2);
    QCOMPARE(matches.at(0).index, 4);
    QCOMPARE(matches.at(0).reference_designator, QStringLiteral("U1"));
    QCOMPARE(matches.at(1).index, 1);
    for (const PartMatch &match : matches) {
        QCOMPARE(match.status, MatchStatus::NoMatch);
        QCOMPARE(match.statusText, QStringLiteral("No reliable component or package match"));
        QVERIFY(!match.firstCandidate());
    }
}

QTEST_GUILESS_MAIN(TestPartMatching)
#include "test_library_partmatching.moc"
