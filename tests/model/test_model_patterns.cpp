/*
 * Covers the Pattern type and its JSON form: the texts of its enumerations, the rules of
 * validatePattern, the reader's refusals and a full round trip. Reading works in stages, and the
 * message tells which one failed: first the presence and type of a field, then the enumeration
 * texts, and last validatePattern, whose message gets the prefix "Invalid pattern:". The data
 * functions start from a valid pattern or a valid JSON object and spoil one thing at a time. The
 * caller's output must change only when all stages succeed.
 */
#include "patternjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace PatternTools;

namespace {

// Sets just the fields that validation refuses when empty and leaves the rest at their defaults.
// Those defaults must form a valid linear pattern, since the rows below use it as such.
Pattern validPattern() {
    Pattern pattern;
    pattern.id = "pattern_1";
    pattern.source_layer_id = "top";
    pattern.source_object_id = "via_1";
    pattern.target_layer_ids = {"top"};
    return pattern;
}

// An arc needs different start and end angles, here 10 and 100. Three elements on two layers allow
// six generated references, so the two listed are within bounds.
QJsonObject validJson() {
    Pattern pattern = validPattern();
    pattern.name = "Ряд";
    pattern.type = PatternType::Arc;
    pattern.element_count = 3;
    pattern.start_angle_degrees = 10;
    pattern.end_angle_degrees = 100;
    pattern.target_layer_ids = {"top", "bottom"};
    pattern.generated_objects = {{"top", "via_2"}, {"bottom", "via_3"}};
    return writePattern(pattern);
}

// Undefined is the way a row asks for a missing key; any other value, null included, is stored
// under it. The object is a copy, so the base stays intact for the next row.
QJsonObject withValue(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

class TestModelPatterns : public QObject {
    Q_OBJECT

private slots:
    void enumerationTexts();
    void validatePattern_data();
    void validatePattern();
    void maximumElementCount();
    void readPattern_data();
    void readPattern();
    void requireHelpers();
    void roundTrip();
};

void TestModelPatterns::enumerationTexts() {
    PatternType type = PatternType::Linear;
    QVERIFY(parsePatternType(" rectangular ", &type));
    QCOMPARE(type, PatternType::Rectangular);
    QVERIFY(!parsePatternType("SPIRAL", &type));
    // The failed parse must leave the earlier result in place, so a caller can preset a default
    // before parsing.
    QCOMPARE(type, PatternType::Rectangular);
    QCOMPARE(patternTypeText(PatternType::Circular), QStringLiteral("CIRCULAR"));
    // An unknown value gives an empty text here, unlike a measurement mode, which falls back to a
    // valid one. The reader refuses an empty type, so such a pattern cannot be written and read
    // back.
    QCOMPARE(patternTypeText(static_cast<PatternType>(9)), QString());

    PatternSourceType source = PatternSourceType::Via;
    QVERIFY(parsePatternSourceType("pad", &source));
    QCOMPARE(source, PatternSourceType::Pad);
    QVERIFY(!parsePatternSourceType("trace", &source));
    QCOMPARE(patternSourceTypeText(static_cast<PatternSourceType>(4)), QString());

    PatternOrientation orientation = PatternOrientation::Fixed;
    QVERIFY(parsePatternOrientation("Tangential", &orientation));
    QCOMPARE(orientation, PatternOrientation::Tangential);
    QCOMPARE(patternOrientationText(PatternOrientation::Radial), QStringLiteral("RADIAL"));
    QCOMPARE(patternOrientationText(static_cast<PatternOrientation>(-1)), QString());

    QCOMPARE(pointToJson(QPointF(1.5, -2)), (QJsonObject{{"x", 1.5}, {"y", -2.0}}));
}

void TestModelPatterns::validatePattern_data() {
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QString>("error");
    const Pattern base = validPattern();
    // One variable is reused for the rows. Streaming it into a row stores a copy, so it can be
    // changed afterwards, but a row without a fresh "p = base" inherits all changes made since the
    // last one.
    Pattern p;

    QTest::newRow("valid") << base << QString();
    p = base;
    p.id = " ";
    QTest::newRow("id") << p << "Pattern ID cannot be empty.";
    p = base;
    p.source_layer_id.clear();
    QTest::newRow("source layer") << p << "Pattern source layer ID cannot be empty.";
    p = base;
    p.source_object_id = "\t";
    QTest::newRow("source object") << p << "Pattern source object ID cannot be empty.";
    p = base;
    p.origin_mm = QPointF(std::numeric_limits<double>::infinity(), 0);
    QTest::newRow("origin") << p << "Pattern origin must be finite.";
    p = base;
    p.end_angle_degrees = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("angle NaN") << p << "Pattern dimensions and angles must be finite.";
    p = base;
    p.revision = 0;
    QTest::newRow("revision") << p << "Pattern revision must be positive.";
    p = base;
    p.target_layer_ids.clear();
    QTest::newRow("no target") << p << "Pattern must target at least one layer.";
    p = base;
    p.target_layer_ids = {"top", ""};
    QTest::newRow("empty target") << p << "Pattern target layer ID cannot be empty.";
    p = base;
    // Layer IDs are compared without surrounding blanks, so these two count as the same layer. The
    // message quotes the ID as it was given, blanks included.
    p.target_layer_ids = {"top", " top "};
    QTest::newRow("duplicate target") << p << "Pattern target layer ' top ' is duplicated.";

    p = base;
    p.element_count = 1;
    QTest::newRow("linear 1") << p << "Linear pattern element count must be between 2 and 10000.";
    // Both ends of the range are pinned: 1 and 10001 are refused, 10000 passes, and 2 passes in
    // the spacing row further down.
    p.element_count = 10001;
    QTest::newRow("linear 10001") << p << "Linear pattern element count must be between 2 and 10000.";
    p.element_count = 10000;
    QTest::newRow("linear 10000") << p << QString();
    p.element_count = 2;
    // Spacing is held against a small tolerance and not against plain zero: 1e-9 is still refused,
    // although it is positive, and 2e-9 passes.
    p.spacing_mm = 1e-9;
    QTest::newRow("spacing 1e-9") << p << "Linear pattern spacing must be greater than zero.";
    p.spacing_mm = 2e-9;
    QTest::newRow("spacing 2e-9") << p << QString();

    p = base;
    p.type = PatternType::Rectangular;
    p.columns = 1;
    p.rows = 1;
    QTest::newRow("1 x 1") << p << "Rectangular pattern must contain between 2 and 10000 elements.";
    p.rows = 2;
    // With a single column nothing repeats along that axis, so its spacing may be 0. The two rows
    // of elements do repeat, which is why the same 0 is refused for the row spacing next.
    p.column_spacing_mm = 0;
    QTest::newRow("1 x 2, no column spacing") << p << QString();
    p.row_spacing_mm = 0;
    QTest::newRow("1 x 2, no row spacing")
        << p << "Rectangular pattern spacing must be greater than zero on every repeated axis.";
    p.row_spacing_mm = 1;
    // The limit applies to the product of the axes: 100 * 100 = 10000 just fits, while 100 * 101 =
    // 10100 does not.
    p.columns = 100;
    p.rows = 100;
    p.column_spacing_mm = 1;
    QTest::newRow("100 x 100") << p << QString();
    p.rows = 101;
    QTest::newRow("100 x 101") << p << "Rectangular pattern must contain between 2 and 10000 elements.";
    // The product is 1000000000000, too large for 32 bits. The count has to be worked out in a
    // wider type to be judged by its true size.
    p.columns = 1000000;
    p.rows = 1000000;
    QTest::newRow("1000000 squared") << p << "Rectangular pattern must contain between 2 and 10000 elements.";
    // -2 * -2 = 4 lies inside the allowed range, so checking the product alone would accept this
    // pattern. Each axis has to be checked for itself.
    p.columns = -2;
    p.rows = -2;
    QTest::newRow("negative axes") << p << "Rectangular pattern must contain between 2 and 10000 elements.";

    p = base;
    p.type = PatternType::Arc;
    p.start_angle_degrees = 0;
    // 0 and 360 point the same way but differ as numbers, so a full turn is allowed for an arc;
    // only equal values are refused.
    p.end_angle_degrees = 360;
    QTest::newRow("arc 0..360") << p << QString();
    p.start_angle_degrees = 90;
    p.end_angle_degrees = 90;
    QTest::newRow("arc equal angles") << p << "Arc pattern start and end angles cannot be equal.";
    // The equal angles of 90 are carried over on purpose: the rule against them holds for arcs and
    // must not touch circular patterns.
    p.type = PatternType::Circular;
    QTest::newRow("circular equal angles") << p << QString();
    p.element_count = 1;
    QTest::newRow("circular 1") << p << "Circular pattern element count must be between 2 and 10000.";
    // The count goes back to a valid 4 first. Otherwise the count left over from the row above
    // would be reported instead of the radius.
    p.element_count = 4;
    p.radius_mm = 0;
    QTest::newRow("circular radius 0") << p << "Circular pattern radius must be greater than zero.";

    p = base;
    p.target_layer_ids = {"top", "bottom"};
    p.element_count = 3;
    // Three elements on two layers allow 3 * 2 = 6 references. The same object ID may appear on
    // both layers, because a reference is identified by layer and object together.
    p.generated_objects = {{"top", "a"}, {"top", "b"}, {"top", "c"}, {"bottom", "a"}, {"bottom", "b"}, {"bottom", "c"}};
    QTest::newRow("six of six") << p << QString();
    p.generated_objects.append(GeneratedObject{"bottom", "d"});
    QTest::newRow("seven of six") << p
                                  << "Pattern contains more generated object references than its maximum element "
                                     "count across target layers.";
    p = base;
    // Validation does not refuse an unknown type as such. Its maximum element count is 0, so the
    // pattern passes while it lists no generated objects, and a single one is already too many.
    p.type = static_cast<PatternType>(8);
    QTest::newRow("unknown type, nothing generated") << p << QString();
    p.generated_objects = {{"top", "a"}};
    QTest::newRow("unknown type, generated")
        << p
        << "Pattern contains more generated object references than its maximum element count across target "
           "layers.";

    p = base;
    p.generated_objects = {{"top", " "}};
    QTest::newRow("empty reference") << p << "Generated pattern object reference cannot be empty.";
    // This layer is not among the targets, which hold only "top". The message joins layer and
    // object with a slash.
    p.generated_objects = {{"bottom", "a"}};
    QTest::newRow("outside targets") << p << "Generated object 'bottom/a' is outside the pattern target layers.";
    p.target_layer_ids = {" top "};
    // Blanks are dropped on both parts before comparing, so both references become top/a. Here the
    // message shows the trimmed form, while the one for duplicated target layers shows the ID as
    // given.
    p.generated_objects = {{"top ", " a"}, {" top", "a"}};
    QTest::newRow("duplicate trimmed") << p << "Generated object 'top/a' is duplicated.";
}

void TestModelPatterns::validatePattern() {
    QFETCH(Pattern, pattern);
    QFETCH(QString, error);
    QString message = "stale";
    QCOMPARE(pattern.validatePattern(&message), error.isEmpty());
    QCOMPARE(message, error);
    // The error pointer is optional, and leaving it out must not alter the verdict.
    QCOMPARE(pattern.validatePattern(), error.isEmpty());
}

void TestModelPatterns::maximumElementCount() {
    Pattern p;
    p.element_count = 7;
    QCOMPARE(p.maximumElementCount(), 7);
    p.type = PatternType::Rectangular;
    // 100000 * 100000 = 10000000000 needs 64 bits. The function reports the true product and does
    // not cap it at the 10000 that validation allows.
    p.columns = 100000;
    p.rows = 100000;
    QCOMPARE(p.maximumElementCount(), qint64(10000000000));
    p.type = static_cast<PatternType>(5);
    QCOMPARE(p.maximumElementCount(), 0);
}

void TestModelPatterns::readPattern_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("error");
    const QJsonValue absent(QJsonValue::Undefined);
    const QJsonObject v = validJson();

    QTest::newRow("valid") << v << QString();
    // A missing "enabled" is accepted and means true. By contrast, a wrong type such as the text
    // "true" is refused further down.
    QTest::newRow("no enabled") << withValue(v, "enabled", absent) << QString();
    QTest::newRow("type lower case with blank") << withValue(v, "type", " arc") << QString();
    QTest::newRow("no id") << withValue(v, "id", absent) << "Pattern field 'id' must be a string.";
    QTest::newRow("blank id") << withValue(v, "id", " ") << "Pattern field 'id' cannot be empty.";
    // The name may be empty but must still be a string; ID, type, source and orientation may not
    // be blank.
    QTest::newRow("empty name") << withValue(v, "name", "") << QString();
    QTest::newRow("name number") << withValue(v, "name", 3) << "Pattern field 'name' must be a string.";
    QTest::newRow("empty type") << withValue(v, "type", "") << "Pattern field 'type' cannot be empty.";
    QTest::newRow("source type null") << withValue(v, "source_type", QJsonValue(QJsonValue::Null))
                                      << "Pattern field 'source_type' must be a string.";
    QTest::newRow("no source layer") << withValue(v, "source_layer_id", absent)
                                     << "Pattern field 'source_layer_id' must be a string.";
    QTest::newRow("empty source object") << withValue(v, "source_object_id", "")
                                         << "Pattern field 'source_object_id' cannot be empty.";
    QTest::newRow("origin array") << withValue(v, "origin_mm", QJsonArray{1, 2})
                                  << "Pattern field 'origin_mm' must be an object.";
    QTest::newRow("origin without y") << withValue(v, "origin_mm", QJsonObject{{"x", 1}})
                                      << "Pattern field 'y' must be numeric.";
    QTest::newRow("origin x text") << withValue(v, "origin_mm", QJsonObject{{"x", "1"}, {"y", 1}})
                                   << "Pattern field 'x' must be numeric.";
    // 2.5 is refused here, whereas the measurement reader silently turns such a revision into 1.
    // 2147483648 in the next row is one more than the largest 32-bit integer.
    QTest::newRow("element count 2.5") << withValue(v, "element_count", 2.5)
                                       << "Pattern field 'element_count' must be an integer.";
    QTest::newRow("element count 2^31") << withValue(v, "element_count", 2147483648.0)
                                        << "Pattern field 'element_count' must be an integer.";
    QTest::newRow("no spacing") << withValue(v, "spacing_mm", absent) << "Pattern field 'spacing_mm' must be numeric.";
    // JSON text cannot express infinity or NaN, so these rows hand over an object built in memory,
    // the one way such values can arrive.
    QTest::newRow("spacing infinite") << withValue(v, "spacing_mm", std::numeric_limits<double>::infinity())
                                      << "Pattern field 'spacing_mm' must be finite.";
    QTest::newRow("columns NaN") << withValue(v, "columns", std::numeric_limits<double>::quiet_NaN())
                                 << "Pattern field 'columns' must be finite.";
    // The base object is an arc, yet "columns" is still required. The reader asks for the same
    // fields whatever the type, so a file missing one is refused even where the type has no
    // columns.
    QTest::newRow("no columns, also linear")
        << withValue(v, "columns", absent) << "Pattern field 'columns' must be numeric.";
    QTest::newRow("rows text") << withValue(v, "rows", "1") << "Pattern field 'rows' must be numeric.";
    QTest::newRow("end angle bool") << withValue(v, "end_angle_degrees", true)
                                    << "Pattern field 'end_angle_degrees' must be numeric.";
    QTest::newRow("empty orientation") << withValue(v, "orientation", " ")
                                       << "Pattern field 'orientation' cannot be empty.";
    QTest::newRow("targets object") << withValue(v, "target_layer_ids", QJsonObject())
                                    << "Pattern field 'target_layer_ids' must be an array.";
    QTest::newRow("no generated") << withValue(v, "generated_objects", absent)
                                  << "Pattern field 'generated_objects' must be an array.";
    QTest::newRow("revision 1.5") << withValue(v, "revision", 1.5) << "Pattern field 'revision' must be an integer.";
    QTest::newRow("enabled text") << withValue(v, "enabled", "true") << "Pattern field 'enabled' must be Boolean.";
    // The message quotes the text untrimmed, with its leading blank, although blanks are ignored
    // when matching, as " arc" above shows.
    QTest::newRow("unknown type") << withValue(v, "type", " Spiral") << "Unknown pattern type ' Spiral'.";
    QTest::newRow("unknown source") << withValue(v, "source_type", "trace") << "Unknown pattern source type 'trace'.";
    QTest::newRow("unknown orientation") << withValue(v, "orientation", "TILTED")
                                         << "Unknown pattern orientation 'TILTED'.";
    QTest::newRow("target number") << withValue(v, "target_layer_ids", QJsonArray{"top", 5})
                                   << "Pattern target_layer_ids[1] must be a string.";
    // The elements are read in order, so the empty object at index 0 fails first for its missing
    // layer_id, and the bad "x" at index 1 is not reached. The next row makes the first element
    // valid to get there.
    QTest::newRow("generated not object") << withValue(v, "generated_objects", QJsonArray{QJsonObject(), "x"})
                                          << "Pattern field 'layer_id' must be a string.";
    QTest::newRow("generated string") << withValue(
                                             v, "generated_objects",
                                             QJsonArray{QJsonObject{{"layer_id", "top"}, {"object_id", "a"}}, "x"})
                                      << "Pattern generated_objects[1] must be an object.";
    QTest::newRow("generated blank object")
        << withValue(v, "generated_objects", QJsonArray{QJsonObject{{"layer_id", "top"}, {"object_id", ""}}})
        << "Pattern field 'object_id' cannot be empty.";
    // From here the JSON itself is well formed and only validatePattern objects, which the prefix
    // of the message shows.
    QTest::newRow("validation") << withValue(v, "revision", 0) << "Invalid pattern: Pattern revision must be positive.";
    QTest::newRow("duplicate target") << withValue(v, "target_layer_ids", QJsonArray{"top", "top"})
                                      << "Invalid pattern: Pattern target layer 'top' is duplicated.";
}

void TestModelPatterns::readPattern() {
    QFETCH(QJsonObject, object);
    QFETCH(QString, error);
    Pattern pattern;
    // A marker in the output: if it is gone after a refused read, the reader wrote to the caller's
    // pattern before it was sure of success.
    pattern.name = "untouched";
    QString message = "stale";
    // The global function needs the leading :: because this method bears the same name.
    QCOMPARE(::readPattern(object, &pattern, &message), error.isEmpty());
    QCOMPARE(message, error);
    if (error.isEmpty()) {
        // The accepted rows all describe an arc, including the one that spells the type " arc", so
        // one expected value serves them.
        QCOMPARE(pattern.type, PatternType::Arc);
        QCOMPARE(pattern.enabled, object.value("enabled").toBool(true));
    } else {
        QCOMPARE(pattern.name, QStringLiteral("untouched"));
    }
}

void TestModelPatterns::requireHelpers() {
    const QJsonObject object{{"s", " "}, {"n", 2.0}, {"a", QJsonArray{1}}};
    QString text;
    QString error;
    // The third argument decides whether a blank string is accepted. The value comes back as
    // stored, with its blank, and is not trimmed.
    QVERIFY(requirePatternString(object, "s", true, &text, &error));
    QCOMPARE(text, QStringLiteral(" "));
    QVERIFY(!requirePatternString(object, "s", false, &text, &error));
    QCOMPARE(error, QStringLiteral("Pattern field 's' cannot be empty."));
    double number = 0;
    QVERIFY(requirePatternNumber(object, "n", &number, &error));
    QCOMPARE(number, 2.0);
    qint32 integer = 0;
    QVERIFY(requirePatternInteger(object, "n", &integer, &error));
    QCOMPARE(integer, 2);
    // The integer helper checks for a number first, so an array is reported as not numeric and not
    // as a non-integer.
    QVERIFY(!requirePatternInteger(object, "a", &integer, &error));
    QCOMPARE(error, QStringLiteral("Pattern field 'a' must be numeric."));
    QJsonArray array;
    QVERIFY(requirePatternArray(object, "a", &array, &error));
    QCOMPARE(array.size(), 1);
    QVERIFY(!requirePatternArray(object, "n", &array, &error));
    QCOMPARE(error, QStringLiteral("Pattern field 'n' must be an array."));
    QVERIFY(!requirePatternNumber(QJsonObject{{"n", -std::numeric_limits<double>::infinity()}}, "n", &number, &error));
    QCOMPARE(error, QStringLiteral("Pattern field 'n' must be finite."));
}

void TestModelPatterns::roundTrip() {
    // The fields are given values of their own, including those a rectangular pattern does not
    // need, such as radius and angles. A field that is lost, swapped or reset on the way would
    // make the final comparison fail.
    Pattern pattern = validPattern();
    pattern.name = "Массив";
    pattern.type = PatternType::Rectangular;
    pattern.source_type = PatternSourceType::Pad;
    pattern.origin_mm = QPointF(10.5, -4.25);
    pattern.element_count = 4;
    pattern.spacing_mm = 2.54;
    pattern.direction_angle_degrees = 45;
    pattern.columns = 3;
    pattern.rows = 2;
    pattern.column_spacing_mm = 1.27;
    pattern.row_spacing_mm = 2.0;
    pattern.radius_mm = 5;
    pattern.start_angle_degrees = -30;
    pattern.end_angle_degrees = 150;
    pattern.orientation = PatternOrientation::Radial;
    pattern.target_layer_ids = {"top", "bottom"};
    pattern.generated_objects = {{"top", "pad_2"}, {"bottom", "pad_3"}};
    pattern.revision = 7;
    pattern.enabled = false;
    const QJsonObject object = writePattern(pattern);
    // One key for each of the 22 fields. This count has to be raised together with the writer and
    // the reader when a field is added.
    QCOMPARE(object.size(), 22);
    QCOMPARE(object.value("element_count"), QJsonValue(4));
    Pattern read;
    // The object is turned into text and parsed again, so the Cyrillic name and fractions such as
    // 2.54 must survive printing too, not only the copy in memory.
    QVERIFY(::readPattern(QJsonDocument::fromJson(QJsonDocument(object).toJson()).object(), &read));
    QCOMPARE(read, pattern);
    Pattern assigned;
    // Assigning to an existing pattern is checked apart from reading, as it must carry over each
    // field that the comparison looks at.
    assigned = pattern;
    QCOMPARE(assigned, pattern);
}

QTEST_APPLESS_MAIN(TestModelPatterns)
#include "test_model_patterns.moc"
