/*
 * Checks how the component library is searched, filtered, sorted and grouped by category. Tests
 * start from the built-in catalog or from one assembled on the spot, run searchComponents() or
 * searchFootprints() with a LibrarySearchQuery, and compare the names in the result, so both the
 * selection and its order are verified. The last test calls the two text matching functions
 * directly, which shows the rules for blanks, letter case and word splitting apart from a catalog.
 */
#include "builtinfootprints.h"
#include "librarysearch.h"

#include <QtTest>

using namespace ComponentLibrary;

// Lets the query type be used as a column of a test table. It has to stand at global scope and
// before the first use.
Q_DECLARE_METATYPE(ComponentLibrary::LibrarySearchQuery)

namespace {

ComponentCatalog builtinCatalog() {
    ComponentCatalog catalog;
    addBuiltinFootprints(catalog);
    addBuiltinComponents(catalog);
    return catalog;
}

// Gives a component with the fields the searches look at. The footprint ids are not checked
// against a catalog, so they may name footprints that do not exist.
ComponentDefinition component(const QString &name, const QString &category, const QStringList &footprints) {
    ComponentDefinition definition;
    definition.id = QStringLiteral("component.") + name;
    definition.version = QStringLiteral("1.0");
    definition.display_name = name;
    definition.category = category;
    definition.manufacturer = QStringLiteral("Maker");
    definition.compatible_footprint_ids = footprints;
    return definition;
}

QStringList componentNames(const QList<ComponentDefinition> &definitions) {
    QStringList names;
    for (const ComponentDefinition &definition : definitions)
        names << definition.display_name;
    return names;
}

// The version is added because footprints may share a display name, and their order then shows
// only in the version.
QStringList footprintNames(const QList<FootprintDefinition> &definitions) {
    QStringList names;
    for (const FootprintDefinition &definition : definitions)
        names << definition.display_name + QLatin1Char('/') + definition.version;
    return names;
}

} // namespace

class TestLibrarySearch : public QObject {
    Q_OBJECT

private slots:
    void componentSearch_data();
    void componentSearch();
    void footprintSearch();
    void resultOrder();
    void categories();
    void textMatching();
};

void TestLibrarySearch::componentSearch_data() {
    QTest::addColumn<LibrarySearchQuery>("query");
    QTest::addColumn<QStringList>("expected");

    // The result without filters, already in sorted order. BC817-40 comes from the built-in
    // catalog; componentSearch() adds the other three.
    const QStringList all{"BC817-40", "Diode", "Power MOSFET", "Through-hole resistor"};
    auto query = [](const QString &text) {
        LibrarySearchQuery q;
        q.text = text;
        return q;
    };
    QTest::newRow("empty") << LibrarySearchQuery() << all;
    // Words are separated by any white space, and each is looked for without regard to case.
    QTest::newRow("npn and 6c") << query(QStringLiteral("  npn\t6C ")) << QStringList{"BC817-40"};
    // Neither the name nor the category of Power MOSFET holds this word; it is found through the
    // id of a compatible footprint.
    QTest::newRow("footprint id word") << query(QStringLiteral("sot23")) << QStringList{"BC817-40", "Power MOSFET"};
    // Each word has to be found, so one that matches nothing empties the result.
    QTest::newRow("one word missing") << query(QStringLiteral("bc817 xyz")) << QStringList();
    QTest::newRow("repeated words") << query(QStringLiteral("817 817 BC")) << QStringList{"BC817-40"};
    QTest::newRow("description and part number")
        << query(QStringLiteral("general-purpose bc817-40")) << QStringList{"BC817-40"};

    LibrarySearchQuery q;
    q.category = QStringLiteral("trans");
    QTest::newRow("category substring") << q << QStringList{"BC817-40"};
    // A filter of spaces counts as not set. Taken literally it would hide components whose
    // category has no such run of spaces.
    q.category = QStringLiteral("   ");
    QTest::newRow("blank category is off") << q << all;
    q = LibrarySearchQuery();
    q.manufacturer = QStringLiteral(" NEXP ");
    QTest::newRow("manufacturer") << q << QStringList{"BC817-40"};
    q = LibrarySearchQuery();
    // Part of a version is enough: "2." finds 2.0.
    q.version = QStringLiteral("2.");
    QTest::newRow("version") << q << QStringList{"Diode"};
    q = LibrarySearchQuery();
    q.footprintId = QStringLiteral("footprint.sot23_3");
    QTest::newRow("footprint id") << q << QStringList{"BC817-40", "Power MOSFET"};
    // The footprint id is compared exactly. A leading space is not trimmed here, unlike in the
    // category and manufacturer filters.
    q.footprintId = QStringLiteral(" footprint.sot23_3");
    QTest::newRow("footprint id untrimmed") << q << QStringList();
    q = LibrarySearchQuery();
    // The technology counts only while this flag is set, since each value of the field stands for
    // a real technology.
    q.technologyFilter = true;
    q.technology = qint32(MountTechnology::THROUGH_HOLE);
    QTest::newRow("through hole") << q << QStringList{"Power MOSFET", "Through-hole resistor"};
    // Power MOSFET appears under both technologies, because one matching footprint among its
    // compatible ones is enough. Diode appears under neither, as its only footprint is not in the
    // catalog.
    q.technology = qint32(MountTechnology::SURFACE_MOUNT);
    QTest::newRow("surface mount") << q << QStringList{"BC817-40", "Power MOSFET"};
}

void TestLibrarySearch::componentSearch() {
    QFETCH(LibrarySearchQuery, query);
    QFETCH(QStringList, expected);

    ComponentCatalog catalog = builtinCatalog();
    FootprintDefinition tht = chip1206Footprint();
    tht.id = QStringLiteral("footprint.axial");
    tht.mount_technology = MountTechnology::THROUGH_HOLE;
    catalog.footprints.append(tht);
    // A copy under a new id and with another technology gives Power MOSFET one footprint of each
    // kind.
    FootprintDefinition sot23Tht = sot23Footprint();
    sot23Tht.version = QStringLiteral("9.9");
    sot23Tht.id = QStringLiteral("footprint.to92");
    sot23Tht.mount_technology = MountTechnology::THROUGH_HOLE;
    catalog.footprints.append(sot23Tht);
    catalog.components.append(component(QStringLiteral("Through-hole resistor"), QStringLiteral("Resistor"),
                                        {QStringLiteral("footprint.axial")}));
    catalog.components.append(component(QStringLiteral("Power MOSFET"), QStringLiteral("MOSFET"),
                                        {QStringLiteral("footprint.sot23_3"), QStringLiteral("footprint.to92")}));
    ComponentDefinition diode =
        component(QStringLiteral("Diode"), QStringLiteral("Diode"), {QStringLiteral("footprint.nowhere")});
    diode.version = QStringLiteral("2.0");
    // Put in front of the built-in component, so the expected order can only come from sorting and
    // not from insertion.
    catalog.components.prepend(diode);

    QCOMPARE(componentNames(searchComponents(catalog, query)), expected);
}

void TestLibrarySearch::footprintSearch() {
    const ComponentCatalog catalog = builtinCatalog();
    QCOMPARE(footprintNames(searchFootprints(catalog, LibrarySearchQuery())),
             (QStringList{"0402 (1005 Metric)/2.0", "0603 (1608 Metric)/2.0", "0805 (2012 Metric)/2.0",
                          "1206 (3216 Metric)/2.0", "QFP-32 7x7 P0.8/1.0", "SOIC-8 3.9x4.9 P1.27/1.0",
                          "SOT-223-3 + Tab/1.0", "SOT-23-3 (Nexperia reflow)/1.1"}));
    LibrarySearchQuery q;
    q.text = QStringLiteral("0603");
    QCOMPARE(footprintNames(searchFootprints(catalog, q)), QStringList{"0603 (1608 Metric)/2.0"});
    // The display name writes "QFP-32" with a hyphen, so this match has to come from another text
    // of the footprint. The same goes for "to-236ab" below.
    q.text = QStringLiteral("qfp32");
    QCOMPARE(footprintNames(searchFootprints(catalog, q)), QStringList{"QFP-32 7x7 P0.8/1.0"});
    q.text = QStringLiteral("to-236ab");
    QCOMPARE(footprintNames(searchFootprints(catalog, q)), QStringList{"SOT-23-3 (Nexperia reflow)/1.1"});
    // Category and manufacturer belong to components only.
    q.text.clear();
    q.category = QStringLiteral("nothing like it");
    q.manufacturer = QStringLiteral("nobody");
    // All eight footprints remain although no component would match these two filters. They stay
    // set for the checks that follow.
    QCOMPARE(searchFootprints(catalog, q).size(), 8);
    q.footprintId = QStringLiteral("footprint.soic8_3.9x4.9_p1.27");
    QCOMPARE(footprintNames(searchFootprints(catalog, q)), QStringList{"SOIC-8 3.9x4.9 P1.27/1.0"});
    q.footprintId.clear();
    q.technologyFilter = true;
    q.technology = qint32(MountTechnology::MIXED);
    QVERIFY(searchFootprints(catalog, q).isEmpty());
    // Filters add up: all but one of the built-in footprints fail either the version or the
    // technology.
    q.version = QStringLiteral("1.1");
    q.technology = qint32(MountTechnology::SURFACE_MOUNT);
    QCOMPARE(footprintNames(searchFootprints(catalog, q)), QStringList{"SOT-23-3 (Nexperia reflow)/1.1"});
}

void TestLibrarySearch::resultOrder() {
    ComponentCatalog catalog;
    for (const auto &[name, version] : {std::pair{"abc", "2"},
                                        {"abd", "1"},
                                        {"ABC", "10"},
                                        {"Abc", "1"},
                                        {"éclair", "1"},
                                        {"Zeta", "1"},
                                        {"ÉCLAIR", "0"}}) {
        FootprintDefinition footprint = chip0402Footprint();
        // The version is part of the id, so footprints that share a spelling of the name would
        // still get ids of their own.
        footprint.id = QStringLiteral("f.") + QString::fromUtf8(name) + QString::fromUtf8(version);
        footprint.display_name = QString::fromUtf8(name);
        footprint.version = QString::fromUtf8(version);
        catalog.footprints.append(footprint);
        catalog.components.append(component(QString::fromUtf8(name), QString(), {footprint.id}));
        // The helper sets 1.0 for each component, so the version under test is written afterwards.
        catalog.components.last().version = footprint.version;
    }
    // Names are compared without regard to case, and equal names by version as text, which puts
    // "10" before "2". The accented names follow "Zeta", so letters are ordered by character code
    // and not by the rules of a language.
    const QStringList expected{"Abc/1", "ABC/10", "abc/2", "abd/1", "Zeta/1", "ÉCLAIR/0", "éclair/1"};
    QCOMPARE(footprintNames(searchFootprints(catalog, LibrarySearchQuery())), expected);
    QStringList components;
    for (const ComponentDefinition &definition : searchComponents(catalog, LibrarySearchQuery()))
        components << definition.display_name + QLatin1Char('/') + definition.version;
    QCOMPARE(components, expected);
}

void TestLibrarySearch::categories() {
    QList<ComponentDefinition> definitions;
    for (const char *category : {"Resistor", " Transistor / NPN ", "", "  ", "resistor", "Capacitor", "Resistor"})
        definitions.append(component(QStringLiteral("x"), QString::fromUtf8(category), {}));
    // Categories are trimmed, blank ones dropped and exact repeats merged. "Resistor" and
    // "resistor" remain separate entries, although they are sorted next to each other.
    QCOMPARE(componentCategories(definitions), (QStringList{"Capacitor", "Resistor", "resistor", "Transistor / NPN"}));
    QVERIFY(componentCategories({}).isEmpty());
}

void TestLibrarySearch::textMatching() {
    QVERIFY(containsFilterText(QStringLiteral("Transistor / NPN"), QStringLiteral(" npn ")));
    // A blank filter accepts any text, even an empty one, while a real filter finds nothing in
    // empty text.
    QVERIFY(containsFilterText(QString(), QStringLiteral("\t")));
    QVERIFY(!containsFilterText(QString(), QStringLiteral("a")));
    // Ignoring case has to work beyond ASCII too.
    QVERIFY(containsFilterText(QStringLiteral("Диод Шоттки"), QStringLiteral("ДИОД")));

    LibrarySearchQuery q;
    QVERIFY(matchesAllWords(QString(), q));
    q.text = QStringLiteral(" \n ");
    QVERIFY(matchesAllWords(QStringLiteral("anything"), q));
    q.text = QStringLiteral("shot диод");
    // "shot" does not occur in "Schottky", so the text is refused even though the other word is
    // found.
    QVERIFY(matchesAllWords(QStringLiteral("Диод Schottky"), q) == false);
    q.text = QStringLiteral("sch ДИОД");
    // The words may stand in another order than in the text and may be parts of longer words.
    QVERIFY(matchesAllWords(QStringLiteral("Диод Schottky"), q));
    // Words pasted with a no-break or an ideographic space are still two words.
    q.text = QStringLiteral("sch\u00a0диод\u3000SCHOTTKY");
    QVERIFY(matchesAllWords(QStringLiteral("Диод Schottky"), q));
    // A query made up only of such spaces contains no words and therefore matches everything, like
    // an empty one.
    q.text = QStringLiteral("\u00a0\u2003");
    QVERIFY(matchesAllWords(QStringLiteral("anything"), q));
}

QTEST_GUILESS_MAIN(TestLibrarySearch)
#include "test_library_librarysearch.moc"
