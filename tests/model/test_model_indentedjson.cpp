/*
 * Holds IndentedJson to the exact bytes that QJsonDocument writes in its indented form. Most tests
 * build a root object, pass it through the writer and compare with the text from Qt. For
 * substitutions and spliced arrays, the expected object is built in full, while the writer gets a
 * placeholder and the means to replace it. Other tests check that a refusing sink ends the
 * writing, that non-finite numbers are reported, and that arrays made in runs arrive complete and
 * in order. The long and random inputs are there to put the places where the text is cut at many
 * different spots.
 */
#include "indentedjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The reference for nearly every comparison here: whatever Qt prints for a value, odd cases
// included, is taken as right.
QByteArray qtText(const QJsonObject &root) {
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds the string from single UTF-16 units, which allows surrogates without a partner that a
// string literal could not hold.
QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (const char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

// Texts that exercise every way of escaping and encoding: controls, quote and backslash, the ends of the UTF-8
// lengths, a surrogate pair, and surrogates without their partner.
QJsonArray awkwardTexts() {
    QJsonArray texts;
    // Takes each control character in turn and sets it between two letters, so a wrong escape also
    // shows in its neighbours.
    for (char16_t unit = 0; unit < 0x20; ++unit)
        texts.append(units({u'a', unit, u'b'}));
    texts.append(QStringLiteral("quote \" backslash \\ slash / del \x7f"));
    // 0x80 and 0x7ff are the first and last units of two UTF-8 bytes, 0x800 starts three bytes,
    // and 0xd7ff and 0xe000 lie on either side of the surrogates.
    texts.append(units({0x80, 0x7ff, 0x800, 0xd7ff, 0xe000, 0xfffe, 0xffff}));
    // The last character takes four bytes in UTF-8 and two units in the QString, so the writer has
    // to join a surrogate pair.
    texts.append(QString::fromUtf8("Плата \xF0\x9F\x98\x80"));
    texts.append(units({u'x', 0xd800}));           // high at the end
    texts.append(units({0xd800, u'x'}));           // high before a plain unit
    texts.append(units({0xdc00, u'x'}));           // low alone
    texts.append(units({0xdc00}));                 // low at the end
    texts.append(units({0xdbff, 0xdfff, 0xdc00})); // a pair, then a low alone
    texts.append(units({0xd800, 0xd800, 0xdc00})); // a high alone, then a pair
    texts.append(QString());
    return texts;
}

// Covers where the printed form changes: signed zero, small and large exponents, the edges of the
// double range, and values that JSON has no number for, which Qt prints as null.
QJsonArray awkwardNumbers() {
    QJsonArray numbers;
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              -1.5,
                              0.1,
                              1e-4,
                              0.001,
                              1.5e-7,
                              123456.789,
                              1e9,
                              1e15,
                              1e16,
                              9007199254740991.0,
                              9007199254740992.0,
                              9007199254740994.0,
                              -9007199254740992.0,
                              1e21,
                              1e300,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (const double value : doubles)
        numbers.append(value);
    // These go in as 64-bit integers. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // a writer that went through double would print another last digit.
    for (const qint64 value : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), qint64(-1),
                               qint64(9007199254740993LL)})
        numbers.append(value);
    numbers.append(int(std::numeric_limits<int>::min()));
    return numbers;
}

// Above depth 3 the choice is cut to the four scalar kinds, which ends the recursion. Up to there
// arrays take one case and objects two, so objects come up twice as often.
QJsonValue randomValue(QRandomGenerator &random, int depth) {
    switch (random.bounded(depth > 3 ? 4 : 7)) {
    case 0: {
        // Any pattern of 64 bits can come up, so this yields subnormals, huge exponents and NaN as
        // well. memcpy moves the bits without breaking the aliasing rules.
        const quint64 bits = random.generate64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:
        // The shift varies the size of the integer and the division puts in up to 11 decimals,
        // giving numbers closer to those found in real data.
        return double(qint64(random.generate64()) >> random.bounded(64)) / std::pow(10.0, random.bounded(12));
    case 2: {
        QString text;
        // About two units in three are ASCII. The rest come from the whole 16-bit range, so
        // surrogates without a partner turn up too.
        for (int i = random.bounded(8); i > 0; --i)
            text.append(QChar(char16_t(random.bounded(3) ? random.bounded(0x80) : random.bounded(0x10000))));
        return text;
    }
    case 3:
        return random.bounded(3) == 0 ? QJsonValue() : QJsonValue(random.bounded(2) == 0);
    case 4: {
        QJsonArray array;
        // The outermost array can hold up to 599 elements and the inner ones up to 5, so the text
        // gets long without growing out of hand with depth.
        for (int i = random.bounded(depth == 0 ? 600 : 6); i > 0; --i)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        // Keys are drawn from 1000 names and may repeat. A repeated key replaces the earlier
        // value, so the object can end up with fewer members than rounds.
        for (int i = random.bounded(depth == 0 ? 300 : 6); i > 0; --i)
            object.insert(QStringLiteral("k%1").arg(random.bounded(1000)), randomValue(random, depth + 1));
        return object;
    }
    }
}

// Many records holding lists, deeper than the writer walks into, so that the text is cut into many pieces.
QJsonObject longLists() {
    QJsonArray records;
    // Other tests reach into these records by index, up to 2999 in substitutions(), so the count
    // must not fall below 3000.
    for (int i = 0; i < 3000; ++i) {
        QJsonArray points;
        for (int k = 0; k < 3; ++k)
            points.append(QJsonObject{{"x", i + k}, {"y", 0.5 * i}});
        records.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"points", points}, {"empty", QJsonArray()}});
    }
    QJsonArray nested;
    for (int i = 0; i < 300; ++i) {
        QJsonArray inner;
        for (int k = 0; k < 300; ++k)
            inner.append(k * 0.25);
        nested.append(QJsonObject{{"values", inner}});
    }
    QJsonObject wide;
    // Every third member is an array and the others are plain numbers, so an object with many
    // members mixes containers and scalars.
    for (int i = 0; i < 400; ++i)
        wide.insert(QStringLiteral("key_%1").arg(i), i % 3 ? QJsonValue(i) : QJsonValue(QJsonArray{i}));
    return QJsonObject{{"layers", QJsonArray{QJsonObject{{"traces", records}, {"name", "a"}}, QJsonObject()}},
                       {"nested", QJsonArray{QJsonObject{{"deeper", nested}}}},
                       {"wide", wide},
                       {"last", QJsonArray()}};
}

// The array starts uninitialized because the loop sets every byte. The same seed gives the same
// bytes again.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// Collects the pieces in memory with a sink that accepts them all. The sink's return value tells
// the writer whether to go on, and write() reports whether it got to the end.
QByteArray written(IndentedJson::Writer &writer, bool *completed = nullptr) {
    QByteArray text;
    const bool done = writer.write([&text](const char *data, qsizetype size) {
        text.append(data, size);
        return true;
    });
    if (completed)
        *completed = done;
    return text;
}

} // namespace

class TestModelIndentedJson : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheJsonWriter_data();
    void sameBytesAsTheJsonWriter();
    void substitutions();
    void refusedBytesStopTheWriting();
    void nonFiniteNumbers_data();
    void nonFiniteNumbers();
    void textObjectsAsTheJsonWriter_data();
    void textObjectsAsTheJsonWriter();
    void arrayInRuns_data();
    void arrayInRuns();
};

void TestModelIndentedJson::sameBytesAsTheJsonWriter_data() {
    QTest::addColumn<QJsonObject>("root");
    QTest::newRow("empty") << QJsonObject();
    QJsonObject keys;
    // The texts serve as keys as well as values, because member names have to be escaped and
    // encoded in the same way.
    for (const QJsonValue &text : awkwardTexts())
        keys.insert(text.toString(), text);
    QTest::newRow("texts") << QJsonObject{{"texts", awkwardTexts()}, {"keys", keys}};
    QTest::newRow("numbers") << QJsonObject{{"numbers", awkwardNumbers()}, {"one", 1}, {"half", 0.5}};
    QTest::newRow("scalars and empty containers")
        << QJsonObject{{"t", true},
                       {"f", false},
                       {"n", QJsonValue()},
                       {"a", QJsonArray{QJsonArray{QJsonArray()}, QJsonObject()}},
                       {"o", QJsonObject{{"inner", QJsonObject()}}}};
    // Texts longer than the writer escapes at a time, with a surrogate pair, a surrogate alone and an escape where one
    // piece of the text ends and the next begins.
    QJsonArray longTexts;
    // With 16383 letters first, the surrogate pair takes units 16383 and 16384 and so lies across
    // the 16384 mark. One letter fewer or more puts it wholly before or after.
    for (const qsizetype before : {16382, 16383, 16384}) {
        for (const QString &end : {units({0xd83d, 0xde00}), units({0xd800}), units({0xdc00, u'"'}), units({0x0a})})
            longTexts.append(QString(before, QLatin1Char('a')) + end + QString(40000, QChar(0x416)));
    }
    QTest::newRow("long texts") << QJsonObject{{"texts", longTexts}};
    QTest::newRow("long lists") << longLists();
    QRandomGenerator random(7);
    QJsonObject mixed;
    // Each value starts again at depth 0, so each of the 40 may be a long array or object of its
    // own.
    for (int i = 0; i < 40; ++i)
        mixed.insert(QString::number(i), randomValue(random, 0));
    QTest::newRow("random") << mixed;
}

void TestModelIndentedJson::sameBytesAsTheJsonWriter() {
    QFETCH(QJsonObject, root);
    QCOMPARE(IndentedJson::text(root), qtText(root));
}

// Puts bytes and whole records in place of values, and compares with an object in which the same
// values were replaced beforehand. Bytes come out as a Base64 string, while a substitution with a
// function writes its value itself.
void TestModelIndentedJson::substitutions() {
    QJsonObject root = longLists();
    root.insert("images", QJsonArray{QJsonObject{{"data", "placeholder"}, {"id", "a"}},
                                     QJsonObject{{"data", "placeholder"}, {"id", "b"}}, QJsonObject{{"data", ""}}});
    root.insert("blob", "placeholder");
    // Longer than several encoding chunks, with a length that needs padding; and the shortest lengths.
    const QByteArray large = randomBytes(3 * 256 * 1024 * 2 + 7, 1);
    // A record written in place of another, with a substitution of its own, as the project file writes its records.
    const QJsonObject spliced = longLists();
    // Works on a copy, because the untouched record is needed again below to build the expected
    // text.
    const auto splice = [&spliced](const IndentedJson::Sink &sink) {
        QJsonObject record = spliced;
        record.insert("data", "placeholder");
        // The 2 is the nesting level where the record stands: a member of the root is at level 1
        // and an element of its array at level 2. With another number the indentation would differ
        // from Qt's.
        return IndentedJson::Writer(record, 2, {{{{"data", -1}}, QByteArray("xyz"), {}}}).write(sink);
    };
    // A path step is either a key with -1 or a null key with an array index. The second image is
    // listed before the first, so the list need not follow the order of the document.
    const QList<IndentedJson::Substitution> substitutions = {
        {{{"images", -1}, {QString(), 1}, {"data", -1}}, large, {}},
        {{{"images", -1}, {QString(), 0}, {"data", -1}}, QByteArray("ab"), {}},
        {{{"images", -1}, {QString(), 2}}, QByteArray(), splice},
        {{{"blob", -1}}, QByteArray(), {}},
        {{{"layers", -1}, {QString(), 0}, {"traces", -1}, {QString(), 2999}}, QByteArray("x"), {}},
    };

    QJsonObject expected = root;
    // toArray() and toObject() return copies, so each changed level has to be stored back into the
    // one above it, or the change would be lost.
    QJsonArray images = expected["images"].toArray();
    images[0] = QJsonObject{{"data", "YWI="}, {"id", "a"}};
    images[1] = QJsonObject{{"data", QString::fromLatin1(large.toBase64())}, {"id", "b"}};
    QJsonObject splicedExpected = spliced;
    splicedExpected.insert("data", "eHl6");
    images[2] = splicedExpected;
    expected["images"] = images;
    expected["blob"] = "";
    QJsonArray layers = expected["layers"].toArray();
    QJsonObject first = layers[0].toObject();
    QJsonArray traces = first["traces"].toArray();
    // The value replaced here was an object, so a substitution may change the kind of value. The
    // single byte x becomes "eA==".
    traces[2999] = "eA==";
    first["traces"] = traces;
    layers[0] = first;
    expected["layers"] = layers;

    IndentedJson::Writer writer(root, substitutions);
    bool completed = false;
    QCOMPARE(written(writer, &completed), qtText(expected));
    QVERIFY(completed);
}

// The sink accepts two pieces and refuses the third. The count has to stay at 3, which shows that
// the writer asks no more after a refusal, and write() has to return false.
void TestModelIndentedJson::refusedBytesStopTheWriting() {
    IndentedJson::Writer writer(longLists());
    int calls = 0;
    QVERIFY(!writer.write([&calls](const char *, qsizetype) { return ++calls < 3; }));
    QCOMPARE(calls, 3);
}

void TestModelIndentedJson::nonFiniteNumbers_data() {
    QTest::addColumn<QJsonObject>("root");
    QTest::addColumn<bool>("nonFinite");
    QTest::newRow("none") << longLists() << false;
    QTest::newRow("at the top") << QJsonObject{{"a", qQNaN()}} << true;
    // Plants one infinity inside a record far down a long list, so finding it takes a walk through
    // the nested values. As above, each copied level has to be stored back.
    QJsonObject deep = longLists();
    QJsonArray layers = deep["layers"].toArray();
    QJsonObject layer = layers[0].toObject();
    QJsonArray traces = layer["traces"].toArray();
    QJsonObject trace = traces[2500].toObject();
    trace["points"] = QJsonArray{QJsonObject{{"x", -qInf()}}};
    traces[2500] = trace;
    layer["traces"] = traces;
    layers[0] = layer;
    deep["layers"] = layers;
    QTest::newRow("deep in a long list") << deep << true;
}

void TestModelIndentedJson::nonFiniteNumbers() {
    QFETCH(QJsonObject, root);
    QFETCH(bool, nonFinite);
    IndentedJson::Writer writer(root);
    // The question is put before the writing, and the same writer then still has to give the whole
    // text, with null where Qt writes null.
    QCOMPARE(writer.holdsNonFiniteNumber(), nonFinite);
    QCOMPARE(written(writer), qtText(root));
}

void TestModelIndentedJson::textObjectsAsTheJsonWriter_data() {
    QTest::addColumn<int>("count");
    // None, one, a run and one more, several runs and a partial last one.
    for (const int count : {0, 1, int(IndentedJson::kElementsPerRun) + 1, 300})
        QTest::newRow(qPrintable(QStringLiteral("%1 objects").arg(count))) << count;
}

// Objects of texts written from their texts read back as the objects would be written, their keys given unsorted and
// their values with every way of escaping.
void TestModelIndentedJson::textObjectsAsTheJsonWriter() {
    QFETCH(int, count);
    // QJsonObject keeps its keys sorted, capitals before small letters, so "Zeta" comes out ahead
    // of "first". The writer gets them unsorted and has to produce that order itself.
    const QStringList keys = {QStringLiteral("second"),
                              QStringLiteral("id"),
                              QStringLiteral("a \"quoted\" key"),
                              QStringLiteral("Zeta"),
                              QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
                              QStringLiteral("first")};
    const QJsonArray texts = awkwardTexts();
    // Depends on its two indexes alone, so the expected object and the callback get the same text
    // for the same place. Object 2, member 1 takes text 17.
    const auto value = [&texts](int object, int member) {
        return texts.at((object * 7 + member * 3) % texts.size()).toString();
    };
    QJsonArray objects;
    for (int i = 0; i < count; ++i) {
        QJsonObject object;
        for (int k = 0; k < keys.size(); ++k)
            object.insert(keys.at(k), value(i, k));
        objects.append(object);
    }
    const QJsonObject root{{"list", objects}, {"after", 1}, {"before", "x"}};
    const auto splice = [&](const IndentedJson::Sink &sink) {
        // The callback fills one value per key, in the order of the keys as given and not as
        // written. The 1 is the nesting level of the list as a member of the root.
        return IndentedJson::writeTextObjects(
            count, keys,
            [&](qsizetype i, QString *values) {
                for (int k = 0; k < keys.size(); ++k)
                    values[k] = value(int(i), k);
            },
            1, sink);
    };
    // The list is an empty array in this root and serves as the place where the function writes
    // its own.
    IndentedJson::Writer writer(QJsonObject{{"list", QJsonArray()}, {"after", 1}, {"before", "x"}},
                                {{{{"list", -1}}, QByteArray(), splice}});
    QCOMPARE(written(writer), qtText(root));
}

void TestModelIndentedJson::arrayInRuns_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perRun");
    QTest::newRow("empty") << 0 << 4;
    QTest::newRow("one element, runs of one") << 1 << 1;
    QTest::newRow("runs of one") << 9 << 1;
    // 11 elements in runs of 4 make runs of 4, 4 and 3, while the 8 in the next row divide evenly
    // and must not leave an empty run behind.
    QTest::newRow("a partial last run") << 11 << 4;
    QTest::newRow("exactly two runs") << 8 << 4;
    QTest::newRow("the usual runs") << 300 << int(IndentedJson::kElementsPerRun);
}

// An array made in runs of any length reads as the JSON writer writes it, and the examiner is handed every element
// once, in order, with the index of its run's first element.
void TestModelIndentedJson::arrayInRuns() {
    QFETCH(int, count);
    QFETCH(int, perRun);
    const QJsonArray texts = awkwardTexts();
    // Each element has one to three points, depending on its index, so the elements differ in
    // length. The index is stored as well, so that the examiner can tell which element it was
    // handed.
    const auto element = [&texts](qsizetype i) {
        QJsonArray points;
        for (qsizetype p = 0; p <= i % 3; ++p)
            points.append(QJsonObject{{"x", double(p)}, {"y", 0.5 * double(i)}});
        return QJsonObject{{"id", texts.at(i % texts.size())}, {"index", double(i)}, {"points", points}};
    };
    QJsonArray all;
    for (int i = 0; i < count; ++i)
        all.append(element(i));
    const QJsonObject root{{"list", all}, {"after", 1}};
    QList<qsizetype> seen;
    qsizetype next = 0;
    // The first function looks at a run and returns what it found as an untyped pointer, and the
    // second receives that result with the run's first index. Only the second touches the
    // variables of the test.
    const IndentedJson::RunExaminer examiner{
        [](qsizetype first, const QList<QJsonObject> &run) -> std::shared_ptr<void> {
            auto indexes = std::make_shared<QList<qsizetype>>();
            for (const QJsonObject &object : run)
                indexes->append(qsizetype(object.value(QLatin1String("index")).toDouble()));
            // Puts the run's first index ahead of the element indexes, so the second function can
            // check that the result belongs to the run it is told about.
            indexes->prepend(first);
            return indexes;
        },
        [&](qsizetype first, const std::shared_ptr<void> &kept) {
            // The cast has to name the same type that the first function created, since
            // shared_ptr<void> no longer knows it.
            const auto indexes = std::static_pointer_cast<QList<qsizetype>>(kept);
            QCOMPARE(indexes->first(), first);
            // Each run has to begin where the last one ended. With 11 elements in runs of 4, first
            // is 0, 4 and 8 and next moves to 4, 8 and 11.
            QCOMPARE(first, next);
            // Leaves out the first entry, which is the run's start and not an element. The count
            // below is reduced by one for the same reason.
            seen.append(indexes->mid(1));
            next += indexes->size() - 1;
        }};
    const auto splice = [&](const IndentedJson::Sink &sink) {
        return IndentedJson::writeArray(count, element, 1, sink, examiner, perRun);
    };
    IndentedJson::Writer writer(QJsonObject{{"list", QJsonArray()}, {"after", 1}},
                                {{{{"list", -1}}, QByteArray(), splice}});
    QCOMPARE(written(writer), qtText(root));
    QList<qsizetype> expected;
    for (int i = 0; i < count; ++i)
        expected.append(i);
    // Checked after the writing, because an element left out at the end would not break the order
    // tested for each run.
    QCOMPARE(seen, expected);
}

// Runs without any application object, since these tests use neither an event loop nor a GUI.
QTEST_APPLESS_MAIN(TestModelIndentedJson)
#include "test_model_indentedjson.moc"
