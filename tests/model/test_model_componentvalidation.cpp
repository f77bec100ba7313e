/*
 * Runs the validators for component definitions, footprints, snapshots and instances on prepared
 * records and compares the whole returned message list, so wording, order and number of messages
 * are all fixed here. A slot ending in _data fills a table, and Qt Test then calls the slot of the
 * same name once for each row. Most rows take a valid record from the fixtures and break a few
 * fields, so the expected list shows just what those breaks cause. The records nest: a snapshot
 * holds a component and a footprint, and an instance holds a snapshot, which is why the later
 * tables also check message prefixes. The last test has no table and builds one very large
 * snapshot instead.
 */
#include "componentfixtures.h"
#include "componentvalidation.h"

#include <QtTest>

#include <limits>

using namespace ComponentLibrary;
namespace F = ComponentFixtures;

// Qt Test finds the tests through the meta-object, so a test must be a private slot to run, and a
// table must carry its test's name plus _data.
class TestComponentValidation : public QObject {
    Q_OBJECT

private slots:
    void componentDefinition_data();
    void componentDefinition();
    void footprintDefinition_data();
    void footprintDefinition();
    void snapshot_data();
    void snapshot();
    void instance_data();
    void instance();
    void largeRecordsStayLinear();
};

// QFETCH looks the columns up by name at run time. A column renamed or retyped here must be
// changed in componentDefinition() too, or the test fails when run, not when compiled.
void TestComponentValidation::componentDefinition_data() {
    QTest::addColumn<ComponentDefinition>("definition");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("valid") << F::component() << QStringList();
    // A missing default footprint ID is expected to give one message; the complaint that the
    // default is not listed as compatible must not follow it.
    QTest::newRow("default") << ComponentDefinition()
                             << QStringList{"Component ID is required.", "Component version is required.",
                                            "Component display name is required.", "Default footprint ID is required.",
                                            "At least one component pin is required."};

    // The record is reused for all the rows below. A row stores a copy when it is streamed in, so
    // later edits don't reach it, and the fresh F::component() before each group keeps one row's
    // breaks out of the next.
    ComponentDefinition d = F::component();
    d.id = QStringLiteral("  ");
    d.version = QStringLiteral("\t");
    QTest::newRow("blank id and version")
        << d << QStringList{"Component ID is required.", "Component version is required."};

    d = F::component();
    // IDs are expected to match by exact letter case, so an entry with the right letters in
    // another case doesn't count as listing the default.
    d.compatible_footprint_ids = {QStringLiteral("Footprint.SOT23")};
    QTest::newRow("default differs by case") << d << QStringList{"Default footprint must be listed as compatible."};

    d = F::component();
    // " 1 " and "1" become equal once trimmed, and the message must show the trimmed form.
    d.pins[0].id = QStringLiteral(" 1 ");
    d.pins[1].id = QStringLiteral("1");
    QTest::newRow("duplicate pin id trimmed") << d << QStringList{"Duplicate pin ID: 1"};

    d = F::component();
    // The messages follow the order of the pins: the first lacks an ID, the second has a blank
    // number, and the third's "1 " trims to the number the first pin still has.
    d.pins[0].id = QString();
    d.pins[1].number = QStringLiteral(" ");
    d.pins[2].number = QStringLiteral("1 ");
    QTest::newRow("pin id and numbers") << d
                                        << QStringList{"Every pin requires an ID.", "Every pin requires a number.",
                                                       "Duplicate pin number: 1"};

    d = F::component();
    d.datasheets[0].id = QStringLiteral("ds");
    d.datasheets[0].official_url = QStringLiteral("www.example.com/npn.pdf");
    // Both 0 and -2 break the page rule, yet the datasheet is expected to be reported once for its
    // pages, not once per bad field.
    d.datasheets[0].pinout_page = 0;
    d.datasheets[0].recommended_footprint_page = -2;
    QTest::newRow("url without scheme, bad pages")
        << d << QStringList{"Invalid datasheet URL: ds", "Datasheet page numbers must be -1 or positive: ds"};

    d = F::component();
    // The accepted side of the page rule: -1 and 1 are the values next to the rejected 0, and 300
    // shows that a large page number is fine.
    d.datasheets[0].pinout_page = -1;
    d.datasheets[0].package_dimensions_page = 1;
    d.datasheets[0].recommended_footprint_page = 300;
    QTest::newRow("pages -1, 1, 300") << d << QStringList();

    d = F::component();
    d.datasheets[0].official_url = QStringLiteral(" ");
    d.datasheets[0].local_cache_key = QString();
    // The order of copying matters. The first copy gets a cache key, which suffices as a source
    // without a URL, and an ID that repeats ds.main after trimming. The second copy is taken from
    // the first, so it inherits that key and lacks only an ID; copied from the entry without a
    // source, it would add a fourth message.
    d.datasheets.append(d.datasheets[0]);
    d.datasheets[1].id = QStringLiteral(" ds.main ");
    d.datasheets[1].local_cache_key = QStringLiteral("asset.pdf");
    d.datasheets.append(d.datasheets[1]);
    d.datasheets[2].id = QString();
    QTest::newRow("datasheet ids and sources")
        << d
        << QStringList{"Datasheet requires an official URL or local cache key: ds.main",
                       "Duplicate datasheet ID: ds.main", "Every datasheet requires an ID."};

    d = F::component();
    // The blank key is reported as empty, and " img" repeats "img" once trimmed, so the second and
    // third entries give one message each.
    d.image_asset_keys = {QStringLiteral("img"), QStringLiteral(" "), QStringLiteral(" img")};
    QTest::newRow("image asset keys") << d
                                      << QStringList{"Component image asset key cannot be empty.",
                                                     "Duplicate component image asset key: img"};
}

void TestComponentValidation::componentDefinition() {
    QFETCH(ComponentDefinition, definition);
    QFETCH(QStringList, expected);
    // Comparing whole lists makes a row fail on an extra, missing or reordered message, not just
    // on a wrong one.
    QCOMPARE(validateComponentDefinition(definition), expected);
}

void TestComponentValidation::footprintDefinition_data() {
    QTest::addColumn<FootprintDefinition>("footprint");
    QTest::addColumn<QStringList>("expected");

    // The two values slip through different careless checks: NaN makes a test such as x <= 0
    // false, and infinity passes x > 0. The rows below need both to be refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("valid") << F::footprint() << QStringList();
    // With no pads there is no message about the PIN 1 pad, only the one about missing pads.
    QTest::newRow("default") << FootprintDefinition() << QStringList{"Footprint ID is required.",
                                                                     "Footprint version is required.",
                                                                     "Footprint display name is required.",
                                                                     "Package name is required.",
                                                                     "Footprint body size must be positive.",
                                                                     "At least one footprint pad is required."};

    FootprintDefinition f = F::footprint();
    f.pads = {F::pad(QStringLiteral("p1"), QStringLiteral("1"), QPointF())};
    // The drill is measured against the smaller side: 0.8 is below the width of 1.0 but equals the
    // height of 0.8, and equal is already too large. PIN 1 is pointed at p1 because the fixture's
    // own pads were replaced.
    f.pads[0].size_mm = QSizeF(1.0, 0.8);
    f.pads[0].drill_diameter_mm = 0.8;
    f.pin_one_pad_id = QStringLiteral("p1");
    QTest::newRow("drill equals smaller side") << f << QStringList{"Pad drill must be smaller than the copper pad: p1"};
    // The same footprint is kept on purpose, so the drill is the one difference from the row
    // above: 0.79 < 0.8 passes.
    f.pads[0].drill_diameter_mm = 0.79;
    QTest::newRow("drill below smaller side") << f << QStringList();

    // A drill of 0 is accepted and clears the earlier drill problem. The ratio is expected to be
    // checked on a round pad as well, and 0.6 lies above the limit of 0.5.
    f.pads[0].drill_diameter_mm = 0.0;
    f.pads[0].shape = PadShape::ROUND;
    f.pads[0].roundrect_radius_ratio = 0.6;
    QTest::newRow("round pad ratio 0.6") << f << QStringList{"Pad corner radius ratio must be in [0, 0.5]: p1"};

    f = F::footprint();
    f.body_size_mm = QSizeF(inf, 1.0);
    // Trimmed, this ID equals that of the second pad. The duplicate is reported when the second
    // pad is reached, so it comes after the first pad's missing pin number. The renaming also
    // removes the pad that PIN 1 refers to, which gives the last message.
    f.pads[0].id = QStringLiteral(" pad_2");
    f.pads[0].pin_number = QStringLiteral(" ");
    f.pads[1].center_mm = QPointF(nan, 0.0);
    f.pads[1].rotation_degrees = inf;
    f.pads[2].size_mm = QSizeF(0.0, 1.0);
    // A drill of 5.0 on a pad of zero width gives no drill message: once the size is bad,
    // comparing the drill with it is expected to be skipped. The ratio is still checked.
    f.pads[2].drill_diameter_mm = 5.0;
    f.pads[2].roundrect_radius_ratio = -0.1;
    QTest::newRow("pad problems in order") << f
                                           << QStringList{"Footprint body size must be positive.",
                                                          "Every pad requires a pin number: pad_2",
                                                          "Duplicate pad ID: pad_2",
                                                          "Pad center must be finite: pad_2",
                                                          "Pad rotation must be finite: pad_2",
                                                          "Pad size must be positive: pad_3",
                                                          "Pad corner radius ratio must be in [0, 0.5]: pad_3",
                                                          "PIN 1 pad ID does not exist in the footprint."};

    f = F::footprint();
    f.pads[0].id = QString();
    // A NaN or negative drill is invalid in itself and has its own message, apart from the one for
    // a drill too large for its pad. The blank ID above leaves no pad called pad_1, hence the PIN
    // 1 message.
    f.pads[1].drill_diameter_mm = nan;
    f.pads[2].drill_diameter_mm = -1.0;
    f.pin_one_pad_id = QStringLiteral("pad_1");
    QTest::newRow("blank pad id, bad drills")
        << f
        << QStringList{"Every pad requires an ID.", "Pad drill diameter is invalid: pad_2",
                       "Pad drill diameter is invalid: pad_3", "PIN 1 pad ID does not exist in the footprint."};
}

void TestComponentValidation::footprintDefinition() {
    QFETCH(FootprintDefinition, footprint);
    QFETCH(QStringList, expected);
    QCOMPARE(validateFootprintDefinition(footprint), expected);
}

void TestComponentValidation::snapshot_data() {
    QTest::addColumn<DefinitionSnapshot>("snapshot");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("valid") << F::snapshot() << QStringList();

    DefinitionSnapshot s = F::snapshot();
    // Pins and pads are matched by number, so the pad for number 3 is left over. The message names
    // the pin number, not the pad ID.
    s.component.pins.removeLast();
    QTest::newRow("pad for unknown pin") << s << QStringList{"Footprint pad references unknown component pin: 3"};

    s = F::snapshot();
    s.component.pins.removeLast();
    // Pads 1 and 3 now share pin 1, which is allowed: the rule is that a pad's pin exists and that
    // a pin has at least one pad.
    s.footprint.pads[2].pin_number = QStringLiteral("1");
    QTest::newRow("two pads for one pin") << s << QStringList();

    s = F::snapshot();
    s.footprint.pads.removeLast();
    s.footprint.id = QStringLiteral("footprint.other");
    // The datasheet's ID is ds.main, so this reference fails on letter case alone. The three
    // messages also fix the order: compatibility, pins without pads, then the source document.
    s.footprint.source_document_reference = QStringLiteral("DS.MAIN");
    QTest::newRow("incompatible, pin without pad, missing datasheet")
        << s
        << QStringList{"Selected footprint is not compatible with the component.",
                       "Component pin has no footprint pad: 3",
                       "Footprint source document references a missing datasheet: DS.MAIN"};

    s = F::snapshot();
    // Problems of the two definitions come first, with the prefix of their part. The checks
    // between the parts still run on the broken data and carry no prefix, so each of the three
    // pads reports its unknown pin.
    s.component.pins.clear();
    s.footprint.pads[1].size_mm = QSizeF(-1.0, -1.0);
    QTest::newRow("prefixed definition problems") << s
                                                  << QStringList{"Component: At least one component pin is required.",
                                                                 "Footprint: Pad size must be positive: pad_2",
                                                                 "Footprint pad references unknown component pin: 1",
                                                                 "Footprint pad references unknown component pin: 2",
                                                                 "Footprint pad references unknown component pin: 3"};
}

void TestComponentValidation::snapshot() {
    QFETCH(DefinitionSnapshot, snapshot);
    QFETCH(QStringList, expected);
    QCOMPARE(validateDefinitionSnapshot(snapshot), expected);
}

void TestComponentValidation::instance_data() {
    QTest::addColumn<ComponentInstance>("instance");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("valid") << F::instance() << QStringList();
    // The instance's own fields are reported before those of its snapshot, whose messages gain
    // "Definition: " in front of any prefix they already have. Two empty definitions also count as
    // incompatible.
    QTest::newRow("default") << ComponentInstance()
                             << QStringList{"Component instance ID is required.",
                                            "Reference designator is required.",
                                            "CAD layer ID is required.",
                                            "Board side is required.",
                                            "Definition: Component: Component ID is required.",
                                            "Definition: Component: Component version is required.",
                                            "Definition: Component: Component display name is required.",
                                            "Definition: Component: Default footprint ID is required.",
                                            "Definition: Component: At least one component pin is required.",
                                            "Definition: Footprint: Footprint ID is required.",
                                            "Definition: Footprint: Footprint version is required.",
                                            "Definition: Footprint: Footprint display name is required.",
                                            "Definition: Footprint: Package name is required.",
                                            "Definition: Footprint: Footprint body size must be positive.",
                                            "Definition: Footprint: At least one footprint pad is required.",
                                            "Definition: Selected footprint is not compatible with the component."};

    ComponentInstance i = F::instance();
    // One infinite coordinate is enough to refuse the position, even with the other at 0.
    i.position_mm = QPointF(0.0, std::numeric_limits<double>::infinity());
    i.rotation_degrees = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("non-finite placement")
        << i << QStringList{"Component position must be finite.", "Component rotation must be finite."};

    i = F::instance();
    // Names at the edge of what is allowed: a space inside, exactly 80 characters, and letters
    // outside ASCII.
    i.confirmed_pad_nets.insert(QStringLiteral("pad_1"), QStringLiteral("GND main"));
    i.confirmed_pad_nets.insert(QStringLiteral("pad_2"), QString(80, QLatin1Char('N')));
    i.confirmed_pad_nets.insert(QStringLiteral("pad_3"), QStringLiteral("Сеть 3.3V"));
    QTest::newRow("valid nets") << i << QStringList();

    i = F::instance();
    // One break per name: 81 characters is one over the limit, then a tab, a blank name, and a
    // private-use character. The messages follow the sorted keys, not the order of insertion, so
    // PAD_1 comes first because capitals sort before small letters. PAD_1 is no pad of the
    // footprint, and pad_x fails twice, the missing pad being reported before its name.
    i.confirmed_pad_nets.insert(QStringLiteral("pad_1"), QString(81, QLatin1Char('N')));
    i.confirmed_pad_nets.insert(QStringLiteral("pad_2"), QStringLiteral("GND\tA"));
    i.confirmed_pad_nets.insert(QStringLiteral("pad_3"), QStringLiteral("  "));
    i.confirmed_pad_nets.insert(QStringLiteral("PAD_1"), QStringLiteral("VCC"));
    i.confirmed_pad_nets.insert(QStringLiteral("pad_x"), QString(QChar(0xE000)));
    QTest::newRow("bad nets in key order") << i
                                           << QStringList{"PAD net references a missing pad: PAD_1",
                                                          "Invalid PAD net name: pad_1",
                                                          "Invalid PAD net name: pad_2",
                                                          "Invalid PAD net name: pad_3",
                                                          "PAD net references a missing pad: pad_x",
                                                          "Invalid PAD net name: pad_x"};

    i = F::instance();
    // One blank number shows up three times: as a fault of the pin, as a pad whose pin 1 is gone,
    // and as a pin without a pad. The last message ends in a space because the number it quotes is
    // empty.
    i.definition_snapshot.component.pins[0].number = QString();
    QTest::newRow("snapshot problems carry both prefixes")
        << i
        << QStringList{"Definition: Component: Every pin requires a number.",
                       "Definition: Footprint pad references unknown component pin: 1",
                       "Definition: Component pin has no footprint pad: "};
}

void TestComponentValidation::instance() {
    QFETCH(ComponentInstance, instance);
    QFETCH(QStringList, expected);
    QCOMPARE(validateComponentInstance(instance), expected);
}

void TestComponentValidation::largeRecordsStayLinear() {
    // A footprint with many pads and a component with as many pins must validate quickly and completely.
    DefinitionSnapshot s = F::snapshot();
    s.component.pins.clear();
    s.footprint.pads.clear();
    // Nothing here measures time. Matching 200000 pads against 200000 pins pair by pair could take
    // 40 billion comparisons, so a quadratic validator shows up as a run that hardly ends.
    const int count = 200000;
    for (int n = 1; n <= count; ++n) {
        const QString number = QString::number(n);
        // Pin n and pad n share the number n, so the parts match one to one. The other fixture
        // fields stay, so the PIN 1 pad ID must still be found among the new pads.
        s.component.pins.append(F::pin(QStringLiteral("pin_") + number, number, QString(), PinElectricalType::PASSIVE));
        s.footprint.pads.append(F::pad(QStringLiteral("pad_") + number, number, QPointF(n, 0.0)));
    }
    QCOMPARE(validateDefinitionSnapshot(s), QStringList());
    // The last pad moves to pin 1, which may have two pads, and leaves pin 200000 with none. The
    // single message concerns the last pin, so a check that stops early would miss it.
    s.footprint.pads.last().pin_number = QStringLiteral("1");
    QCOMPARE(validateDefinitionSnapshot(s),
             QStringList{QStringLiteral("Component pin has no footprint pad: ") + QString::number(count)});
}

// Starts the tests with a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestComponentValidation)
#include "test_model_componentvalidation.moc"
