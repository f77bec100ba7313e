#include "componentframes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace ComponentRecognition;

Q_DECLARE_METATYPE(QList<QRect>)

namespace {

DetectedComponent frame(const QRect &rect, double confidence = 0.99) {
    DetectedComponent component;
    component.reference_designator = QStringLiteral("U%1").arg(rect.x());
    component.confidence = confidence;
    component.rect = rect;
    component.status = kRecognizedStatus;
    return component;
}

QList<DetectedComponent> frames(const QList<QRect> &rects) {
    QList<DetectedComponent> result;
    for (const QRect &rect : rects)
        result.append(frame(rect));
    return result;
}

} // namespace

// Frames made from an answer, the strict merge of identical components, and the frame table's cells.
class TestComponentFrames : public QObject {
    Q_OBJECT

private slots:
    void framesOfAnAnswer();
    void longTextsAndInvalidBoxesOfAnAnswer();
    void identicalMerge_data();
    void identicalMerge();
    void cellEdits_data();
    void cellEdits();
    void detectedParts();
};

void TestComponentFrames::framesOfAnAnswer() {
    const QByteArray json = R"({"components": [
        {"reference_designator": "<b>R1</b>", "component_type": "Resistor", "value_or_marking": "10k",
         "confidence": 0.91, "bounding_box": {"x": 10.4, "y": 20.6, "width": 30, "height": 40}},
        {"reference_designator": 7, "bounding_box": {"x": 1e12, "y": -3, "width": "wide"}},
        "not an object"
    ], "notes": ""})";
    const QList<DetectedComponent> result = framesOfAnswer(QJsonDocument::fromJson(json).object());
    QCOMPARE(result.size(), 3);
    QCOMPARE(result.at(0).reference_designator, QStringLiteral("<b>R1</b>"));
    QCOMPARE(result.at(0).component_type, QStringLiteral("Resistor"));
    QCOMPARE(result.at(0).value_or_marking, QStringLiteral("10k"));
    QCOMPARE(result.at(0).confidence, 0.91);
    QCOMPARE(result.at(0).rect, QRect(10, 21, 30, 40));
    QCOMPARE(result.at(0).status, QStringLiteral("Recognized"));
    // Missing or mistyped members read as empty or 0; a number beyond any photograph as 0.
    QCOMPARE(result.at(1).reference_designator, QString());
    QCOMPARE(result.at(1).confidence, 0.0);
    QCOMPARE(result.at(1).rect, QRect(0, -3, 0, 0));
    QCOMPARE(result.at(2).rect, QRect(0, 0, 0, 0));
    QCOMPARE(result.at(2).status, QStringLiteral("Recognized"));
    QVERIFY(framesOfAnswer(QJsonObject()).isEmpty());
}

void TestComponentFrames::longTextsAndInvalidBoxesOfAnAnswer() {
    // Four-byte letters, so that a cut through the middle of one would show.
    const QString letter = QString::fromUtf8("\xF0\x9D\x90\x80");
    QString longMarking;
    for (int i = 0; i < 500; ++i)
        longMarking += letter;
    const QJsonObject answer{
        {QStringLiteral("components"),
         QJsonArray{
             QJsonObject{{QStringLiteral("reference_designator"), QString(1000000, QLatin1Char('R'))},
                         {QStringLiteral("value_or_marking"), longMarking},
                         {QStringLiteral("component_type"), QString(kMaxFrameTextLength, QLatin1Char('T'))},
                         {QStringLiteral("bounding_box"), QJsonObject{{QStringLiteral("width"), 5}}}},
             QJsonObject{{QStringLiteral("reference_designator"), QStringLiteral("negative width")},
                         {QStringLiteral("bounding_box"),
                          QJsonObject{{QStringLiteral("width"), -5}, {QStringLiteral("height"), 5}}}},
             QJsonObject{{QStringLiteral("reference_designator"), QStringLiteral("negative height")},
                         {QStringLiteral("bounding_box"),
                          QJsonObject{{QStringLiteral("width"), 5}, {QStringLiteral("height"), -0.6}}}},
             QJsonObject{{QStringLiteral("reference_designator"), QStringLiteral("C1")}},
         }}};
    const QList<DetectedComponent> result = framesOfAnswer(answer);
    QCOMPARE(result.size(), 2);
    const DetectedComponent &first = result.first();
    QCOMPARE(first.reference_designator, QString(kMaxFrameTextLength - 1, QLatin1Char('R')) + QChar(0x2026));
    // A text of exactly the limit stays whole.
    QCOMPARE(first.component_type, QString(kMaxFrameTextLength, QLatin1Char('T')));
    QVERIFY(first.value_or_marking.size() <= kMaxFrameTextLength);
    QVERIFY(first.value_or_marking.endsWith(QChar(0x2026)));
    QVERIFY(!first.value_or_marking.chopped(1).back().isHighSurrogate());
    QVERIFY(longMarking.startsWith(first.value_or_marking.chopped(1)));
    QCOMPARE(result.at(1).reference_designator, QStringLiteral("C1"));
    QCOMPARE(cutText(QStringLiteral("abc"), 0), QString());
}

void TestComponentFrames::identicalMerge_data() {
    QTest::addColumn<QList<QRect>>("existing");
    QTest::addColumn<QList<QRect>>("found");
    QTest::addColumn<QList<double>>("confidences");
    QTest::addColumn<QList<QRect>>("appended");
    const QList<QRect> none;
    QTest::newRow("sure enough and 3 x 3")
        << none << QList<QRect>{{0, 0, 3, 3}} << QList<double>{0.98} << QList<QRect>{{0, 0, 3, 3}};
    QTest::newRow("not sure enough") << none << QList<QRect>{{0, 0, 30, 30}} << QList<double>{0.979} << none;
    QTest::newRow("2 pixels wide") << none << QList<QRect>{{0, 0, 2, 30}} << QList<double>{0.99} << none;
    QTest::newRow("2 pixels high") << none << QList<QRect>{{0, 0, 30, 2}} << QList<double>{0.99} << none;
    QTest::newRow("covers exactly half of a smaller frame")
        << QList<QRect>{{0, 0, 10, 10}} << QList<QRect>{{5, 0, 100, 100}} << QList<double>{0.99} << none;
    QTest::newRow("covers less than half") << QList<QRect>{{0, 0, 10, 10}} << QList<QRect>{{6, 0, 100, 100}}
                                           << QList<double>{0.99} << QList<QRect>{{6, 0, 100, 100}};
    QTest::newRow("two overlapping boxes of one answer")
        << none << QList<QRect>{{0, 0, 10, 10}, {1, 1, 10, 10}, {50, 50, 10, 10}} << QList<double>{0.99, 0.99, 0.99}
        << QList<QRect>{{0, 0, 10, 10}, {50, 50, 10, 10}};
    QTest::newRow("a frame of no area never duplicates")
        << QList<QRect>{{0, 0, 0, 0}, {0, 0, -10, -10}, {0, 0, 10, 0}} << QList<QRect>{{0, 0, 10, 10}}
        << QList<double>{0.99} << QList<QRect>{{0, 0, 10, 10}};
    QTest::newRow("far out boxes") << QList<QRect>{{999990, 999990, 10, 10}} << QList<QRect>{{999995, 999995, 10, 10}}
                                   << QList<double>{0.99} << QList<QRect>{{999995, 999995, 10, 10}};
}

void TestComponentFrames::identicalMerge() {
    QFETCH(QList<QRect>, existing);
    QFETCH(QList<QRect>, found);
    QFETCH(QList<double>, confidences);
    QFETCH(QList<QRect>, appended);
    QList<DetectedComponent> answer;
    for (qsizetype i = 0; i < found.size(); ++i)
        answer.append(frame(found.at(i), confidences.at(i)));
    QList<DetectedComponent> list = frames(existing);
    QCOMPARE(appendIdenticalComponents(list, answer), int(appended.size()));
    QCOMPARE(list.mid(0, existing.size()), frames(existing));
    QList<QRect> added;
    for (const DetectedComponent &component : list.mid(existing.size()))
        added.append(component.rect);
    QCOMPARE(added, appended);
}

void TestComponentFrames::cellEdits_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("reference as typed") << int(ReferenceColumn) << "<i>R7</i> "
                                        << QStringList{"<i>R7</i> ", "IC", "LM358", "0.95",      "10",
                                                       "20",         "30", "40",    "Recognized"};
    QTest::newRow("confidence") << int(ConfidenceColumn) << " 0.5"
                                << QStringList{"U1", "IC", "LM358", "0.50", "10", "20", "30", "40", "Recognized"};
    QTest::newRow("confidence not a number")
        << int(ConfidenceColumn) << "high"
        << QStringList{"U1", "IC", "LM358", "0.00", "10", "20", "30", "40", "Recognized"};
    QTest::newRow("x moves, width kept") << int(XColumn) << "100"
                                         << QStringList{"U1", "IC", "LM358", "0.95",      "100",
                                                        "20", "30", "40",    "Recognized"};
    QTest::newRow("x not a number") << int(XColumn) << "left"
                                    << QStringList{"U1", "IC", "LM358", "0.95", "0", "20", "30", "40", "Recognized"};
    QTest::newRow("y moves, height kept")
        << int(YColumn) << "-5" << QStringList{"U1", "IC", "LM358", "0.95", "10", "-5", "30", "40", "Recognized"};
    QTest::newRow("width, corner kept") << int(WidthColumn) << "7"
                                        << QStringList{"U1", "IC", "LM358", "0.95",      "10",
                                                       "20", "7",  "40",    "Recognized"};
    QTest::newRow("height beyond any photograph")
        << int(HeightColumn) << "3000000000"
        << QStringList{"U1", "IC", "LM358", "0.95", "10", "20", "30", "0", "Recognized"};
    QTest::newRow("status") << int(StatusColumn) << "Verified"
                            << QStringList{"U1", "IC", "LM358", "0.95", "10", "20", "30", "40", "Verified"};
}

void TestComponentFrames::cellEdits() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QStringList, cells);
    DetectedComponent component;
    component.reference_designator = QStringLiteral("U1");
    component.component_type = QStringLiteral("IC");
    component.value_or_marking = QStringLiteral("LM358");
    component.confidence = 0.951;
    component.rect = QRect(10, 20, 30, 40);
    component.status = kRecognizedStatus;
    applyFrameCell(component, column, text);
    QCOMPARE(frameCells(component), cells);
}

void TestComponentFrames::detectedParts() {
    QList<DetectedComponent> list = frames({{1, 1, 5, 5}, {9, 9, 5, 5}});
    list[1].value_or_marking = QStringLiteral("BC817");
    list[1].component_type = QStringLiteral("NPN");
    const QList<ComponentLibrary::DetectedPart> parts = detectedPartsOf(list);
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0).detected_index, 0);
    QCOMPARE(parts.at(1).detected_index, 1);
    QCOMPARE(parts.at(1).reference_designator, QStringLiteral("U9"));
    QCOMPARE(parts.at(1).component_type, QStringLiteral("NPN"));
    QCOMPARE(parts.at(1).value_or_marking, QStringLiteral("BC817"));
    QCOMPARE(parts.at(1).confidence, 0.99);
}

QTEST_GUILESS_MAIN(TestComponentFrames)
#include "test_library_componentframes.moc"
