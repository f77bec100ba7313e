/*
 * Checks the stroke text of the silkscreen: the glyph table, the layout of built texts, the limits
 * on input, and the marker that stores a text in its strokes' comments. A TextRecord goes through
 * buildTextStrokes, which gives strokes or an empty list with a message, and parseTextMarker gets
 * the record back from a stroke's comment. Glyphs are drawn on a grid with y growing downwards,
 * six units to the letter height. Height and stroke of a record are millimetres, built points are
 * pixels.
 */
#include "silkscreenfixtures.h"
#include "silkscreentext.h"

#include <QtTest>

using namespace Silkscreen;

namespace {

// The fixed id keeps a new one from being generated, which happens when it is empty; the defaults
// lie inside the input limits.
TextRecord record(const QString &text, double height = 1.2, double stroke = 0.15, double angle = 0.0) {
    TextRecord r;
    r.id = QStringLiteral("t1");
    r.text = text;
    r.height = height;
    r.stroke = stroke;
    r.angle = angle;
    return r;
}

// A point of a built stroke in millimetres of the 0.1 mm/px fixture layer.
QPointF mmOf(const CADTrace &stroke, int index) {
    return stroke.precise_points.at(index) * 0.1;
}

} // namespace

class SilkscreenTextTest : public QObject {
    Q_OBJECT

private slots:
    void fontHoldsExactlyTheSixtySixGlyphs();
    void glyphStrokeCounts_data();
    void glyphStrokeCounts();
    void lookAlikesUseTheLatinGlyphs();
    void layoutOfLowerCaseTextWithABlank();
    void inputChecks_data();
    void inputChecks();
    void unsupportedCharacterDiscardsEverything();
    void strokeIdsAndMarkers();
    void rotatedTextRunsDownwards();
    void markerParsing_data();
    void markerParsing();
};

void SilkscreenTextTest::fontHoldsExactlyTheSixtySixGlyphs() {
    int count = 0;
    // Walks the characters from the blank up to the end of the Cyrillic block, so a glyph added
    // there without changing the expected count makes the test fail.
    for (char16_t c = 0x20; c < 0x0500; ++c)
        if (!glyphStrokes(QChar(c)).isEmpty())
            ++count;
    // 66 own glyphs plus the twelve Cyrillic look-alikes that borrow Latin ones.
    QCOMPARE(count, 66 + 12);
    QVERIFY(glyphStrokes(QChar(u'a')).isEmpty()); // case-sensitive, no folding here
    QVERIFY(glyphStrokes(QChar(u',')).isEmpty());
}

void SilkscreenTextTest::glyphStrokeCounts_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("strokes");
    QTest::addColumn<QPointF>("firstPoint");
    // Expected points are grid units, (0, 6) being the lower left corner of a letter. Fractions
    // such as 5.8 can be expected because precise_points is not rounded to whole pixels.
    QTest::newRow("A") << "A" << 2 << QPointF(0, 6);
    QTest::newRow("I") << "I" << 3 << QPointF(0, 0);
    QTest::newRow("8") << "8" << 2 << QPointF(1, 0);
    QTest::newRow("period") << "." << 1 << QPointF(2, 5.8);
    QTest::newRow("colon") << ":" << 2 << QPointF(2, 1.8);
    QTest::newRow("Zhe") << QString(QChar(0x0416)) << 3 << QPointF(0, 0);
    QTest::newRow("Shcha") << QString(QChar(0x0429)) << 3 << QPointF(0, 0);
    QTest::newRow("Short I above the top") << QString(QChar(0x0419)) << 2 << QPointF(0, 0);
    QTest::newRow("Yu") << QString(QChar(0x042E)) << 3 << QPointF(0, 0);
    QTest::newRow("De below the baseline") << QString(QChar(0x0414)) << 2 << QPointF(0, 6);
}

void SilkscreenTextTest::glyphStrokeCounts() {
    QFETCH(QString, character);
    QFETCH(int, strokes);
    QFETCH(QPointF, firstPoint);
    const QList<CADTrace> built = buildTextStrokes(silkfixtures::silkLayer(), record(character, 0.6, 0.1));
    QCOMPARE(built.size(), strokes);
    // One grid unit is height / 6 = 0.1 mm: one pixel of the fixture layer.
    QCOMPARE(built.first().precise_points.first(), firstPoint);
}

void SilkscreenTextTest::lookAlikesUseTheLatinGlyphs() {
    const QString cyrillic = QStringLiteral("АВЕКМНОРСТХЁ");
    const QString latin = QStringLiteral("ABEKMHOPCTXE");
    // The two strings pair up by index, so they must stay equally long. The last pair gives Ё the
    // glyph of E, without its dots.
    for (qsizetype i = 0; i < cyrillic.size(); ++i)
        QCOMPARE(glyphStrokes(cyrillic.at(i)), glyphStrokes(latin.at(i)));
    QString error;
    const QList<CADTrace> strokes = buildTextStrokes(silkfixtures::silkLayer(), record(QStringLiteral("ёж")), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(strokes.size(), 2 + 3); // E, then Ж with its own three strokes
    // The marker stores the upper-case Cyrillic text, not the Latin letters whose glyphs were
    // borrowed, so the text reads back as typed apart from its case.
    QVERIFY(strokes.first().comment.contains(QStringLiteral("\"text\":\"ЁЖ\"")));
}

void SilkscreenTextTest::layoutOfLowerCaseTextWithABlank() {
    const double h = 1.2;
    const QList<CADTrace> strokes = buildTextStrokes(silkfixtures::silkLayer(), record(QStringLiteral("ab 12"), h));
    // A, B and 1 have two strokes, 2 has one, and the blank adds none but takes room. A and B
    // advance 0.95 x height each, and 2.5 - 1.9 leaves 0.6 x height for the blank.
    QCOMPARE(strokes.size(), 2 + 2 + 2 + 1);
    // B starts one advance to the right; "1" (strokes 4 and 5) at 2.5 x height, its first point at grid (1, 1).
    QCOMPARE(mmOf(strokes.at(2), 0).x(), 0.95 * h + 0.0);
    const QPointF one = mmOf(strokes.at(4), 0);
    QVERIFY(qAbs(one.x() - (2.5 * h + h / 6.0)) < 1e-9);
    QVERIFY(qAbs(one.y() - h / 6.0) < 1e-9);
    QVERIFY(strokes.first().comment.contains(QStringLiteral("\"text\":\"AB 12\"")));
}

void SilkscreenTextTest::inputChecks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("stroke");
    QTest::addColumn<bool>("accepted");
    // The rows probe the limits: 120 characters, a height of at least 0.3 mm, and a stroke above
    // zero and up to a third of the height.
    QTest::newRow("121 characters") << QString(121, QLatin1Char('A')) << 1.2 << 0.15 << false;
    QTest::newRow("120 characters") << QString(120, QLatin1Char('A')) << 1.2 << 0.15 << true;
    QTest::newRow("blank text") << QStringLiteral("   ") << 1.2 << 0.15 << false;
    QTest::newRow("height 0.29") << QStringLiteral("A") << 0.29 << 0.05 << false;
    QTest::newRow("height 0.3") << QStringLiteral("A") << 0.3 << 0.05 << true;
    QTest::newRow("stroke 0") << QStringLiteral("A") << 1.2 << 0.0 << false;
    QTest::newRow("stroke 0.41 of 1.2") << QStringLiteral("A") << 1.2 << 0.41 << false;
    QTest::newRow("stroke 0.5 of 1.5") << QStringLiteral("A") << 1.5 << 0.5 << true;
    // 1.2 / 3 comes out just below 0.4 in doubles, so the stroke that equals the limit on paper is
    // refused, while 0.5 of 1.5 is exact and passes.
    QTest::newRow("stroke 0.4 of 1.2 in doubles") << QStringLiteral("A") << 1.2 << 0.4 << false;
    // Comparisons with NaN are false, so a check written as "refuse when too small" would let it
    // through.
    QTest::newRow("height NaN") << QStringLiteral("A") << qQNaN() << 0.1 << false;
}

void SilkscreenTextTest::inputChecks() {
    QFETCH(QString, text);
    QFETCH(double, height);
    QFETCH(double, stroke);
    QFETCH(bool, accepted);
    QString error = QStringLiteral("stale");
    const QList<CADTrace> strokes = buildTextStrokes(silkfixtures::silkLayer(), record(text, height, stroke), &error);
    QCOMPARE(!strokes.isEmpty(), accepted);
    // Success has to clear the stale text; these refusals share one message.
    QCOMPARE(error, accepted ? QString() : textInputMessage());
}

void SilkscreenTextTest::unsupportedCharacterDiscardsEverything() {
    QString error;
    // A has a glyph, but one unknown character empties the whole result, so no partial text
    // reaches a layer.
    QVERIFY(buildTextStrokes(silkfixtures::silkLayer(), record(QStringLiteral("A,B")), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Не поддерживается символ: ,"));
    ProjectImage uncalibrated = silkfixtures::silkLayer();
    uncalibrated.setCalibrationPixels(0.0);
    QVERIFY(buildTextStrokes(uncalibrated, record(QStringLiteral("A")), &error).isEmpty());
    QCOMPARE(error, textInputMessage());
}

void SilkscreenTextTest::strokeIdsAndMarkers() {
    TextRecord r = record(QStringLiteral("  ht "));
    // An empty id makes the builder generate one: a UUID without braces, 36 characters.
    r.id.clear();
    const QList<CADTrace> strokes = buildTextStrokes(silkfixtures::silkLayer(), r);
    QCOMPARE(strokes.size(), 3 + 2);
    const std::optional<TextRecord> stored = parseTextMarker(strokes.first());
    QVERIFY(stored);
    QCOMPARE(stored->id.size(), 36);
    QCOMPARE(stored->text, QStringLiteral("HT"));
    for (int i = 0; i < strokes.size(); ++i) {
        QCOMPARE(strokes.at(i).id, QStringLiteral("silk_text_%1_%2").arg(stored->id).arg(i));
        // The strokes carry the same marker, so the text can be recovered from whichever stroke is
        // at hand.
        QCOMPARE(strokes.at(i).comment, strokes.first().comment);
        QCOMPARE(strokes.at(i).width_mm, 0.15);
        QCOMPARE(strokes.at(i).corner_style, QStringLiteral("SHARP"));
        QCOMPARE(strokes.at(i).points.size(), strokes.at(i).precise_points.size());
    }
    QVERIFY(strokes.first().comment.startsWith(QStringLiteral("VLM_SILK_TEXT:{")));
    QVERIFY(!strokes.first().comment.contains(QLatin1Char(' ')));
    // Formatting the parsed record gives the same characters again, so storing a reopened text
    // does not alter its marker.
    QCOMPARE(formatTextMarker(*stored), strokes.first().comment);
}

void SilkscreenTextTest::rotatedTextRunsDownwards() {
    TextRecord r = record(QStringLiteral("--"), 1.2, 0.15, 90.0);
    r.x = 100;
    r.y = 100;
    const QList<CADTrace> strokes = buildTextStrokes(silkfixtures::silkLayer(), r);
    QCOMPARE(strokes.size(), 2);
    // The second dash lies one advance further down, at the same x.
    const QPointF shift = strokes.at(1).precise_points.first() - strokes.at(0).precise_points.first();
    // With y growing downwards a quarter turn takes the advance from +x to +y: 0.95 x 1.2 mm is
    // 11.4 px.
    QVERIFY(qAbs(shift.x()) < 1e-9);
    QVERIFY(qAbs(shift.y() - 0.95 * 1.2 / 0.1) < 1e-9);
}

void SilkscreenTextTest::markerParsing_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("height");
    QTest::newRow("complete")
        << QStringLiteral(
               "VLM_SILK_TEXT:{\"angle\":0,\"height\":2,\"id\":\"a\",\"stroke\":0.2,\"text\":\"X\",\"x\":1,\"y\":2}")
        << true << 2.0;
    // A missing height, or one stored as a string, reads as zero and the marker is still accepted;
    // a missing or empty id, broken JSON or a JSON array is not.
    QTest::newRow("missing height") << QStringLiteral("VLM_SILK_TEXT:{\"id\":\"a\",\"text\":\"X\"}") << true << 0.0;
    QTest::newRow("height as text") << QStringLiteral("VLM_SILK_TEXT:{\"id\":\"a\",\"height\":\"2\"}") << true << 0.0;
    QTest::newRow("bad json") << QStringLiteral("VLM_SILK_TEXT:{\"id\":\"a\"") << false << 0.0;
    QTest::newRow("no id") << QStringLiteral("VLM_SILK_TEXT:{\"text\":\"X\"}") << false << 0.0;
    QTest::newRow("empty id") << QStringLiteral("VLM_SILK_TEXT:{\"id\":\"\"}") << false << 0.0;
    QTest::newRow("array") << QStringLiteral("VLM_SILK_TEXT:[1]") << false << 0.0;
    QTest::newRow("lower-case marker") << QStringLiteral("vlm_silk_text:{\"id\":\"a\"}") << false << 0.0;
    QTest::newRow("plain comment") << QStringLiteral("logo") << false << 0.0;
}

void SilkscreenTextTest::markerParsing() {
    QFETCH(QString, comment);
    QFETCH(bool, found);
    QFETCH(double, height);
    CADTrace stroke;
    stroke.comment = comment;
    const std::optional<TextRecord> parsed = parseTextMarker(stroke);
    QCOMPARE(bool(parsed), found);
    if (parsed) {
        QCOMPARE(parsed->height, height);
        // A record without a height cannot be rebuilt.
        if (height == 0.0)
            QVERIFY(buildTextStrokes(silkfixtures::silkLayer(), *parsed).isEmpty());
    }
}

QTEST_GUILESS_MAIN(SilkscreenTextTest)
#include "tst_silkscreentext.moc"
