#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "componentrecognitioncommands.h"
#include "propertiespanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace WiringFixtures;

// The Properties dock's editors of the selected object and the TOP Components table: what they show, what they
// write back, and when they write nothing.
class TestAppProperties : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void showsTheSelection_data();
    void showsTheSelection();
    void editsWriteBackToTheSelectedObject();
    void editsAreIgnored_data();
    void editsAreIgnored();
    void viaOnAnUncalibratedLayerKeepsItsRadius();
    void selectionSurvivesTheLayerListMoving();
    void deleteButtonDeletesTheSelection();
    void frameTableIgnoresEditsWhileFilling();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    PropertiesPanelState &panel() { return context().properties; }
    const ProjectImage &top() { return *context().project->findLayer(QStringLiteral("cad_top")); }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppProperties::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    openBoard(*m_fixture, board());
}

void TestAppProperties::showsTheSelection_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("sizeEnabled");
    QTest::newRow("trace") << 1 << "trace_1"
                           << "Trace"
                           << "3 points / Finished / SHARP" << 0.25 << true;
    QTest::newRow("pad") << 2 << "pad_1"
                         << "SMD PAD RECT"
                         << "2.000 x 1.000 mm, 0.000 deg" << 0.001 << false;
    QTest::newRow("VIA") << 3 << "via_1"
                         << "Via"
                         << "X 20.000, Y 20.000" << 1.2 << true;
}

void TestAppProperties::showsTheSelection() {
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, geometry);
    QFETCH(double, size);
    QFETCH(bool, sizeEnabled);
    QVERIFY(!panel().group->isEnabled());
    QCOMPARE(panel().id->text(), QStringLiteral("No object selected"));
    context().canvas->setSelectedObject(kind, 0);
    QVERIFY(panel().group->isEnabled());
    QCOMPARE(panel().id->text(), id);
    QCOMPARE(panel().type->text(), type);
    QCOMPARE(panel().layer->text(), QStringLiteral("CAD TOP"));
    QCOMPARE(panel().geometry->text(), geometry);
    QCOMPARE(panel().size->value(), size);
    QCOMPARE(panel().size->isEnabled(), sizeEnabled);
    QCOMPARE(panel().network->text(), QStringLiteral("Unconnected"));
    QCOMPARE(panel().connections->text(), QStringLiteral("0"));
    // A status outside the four built in is added and shown.
    if (kind == 2)
        QCOMPARE(panel().status->currentText(), QStringLiteral("AI"));
    context().canvas->setSelectedObject(0, -1);
    QVERIFY(!panel().group->isEnabled());
}

void TestAppProperties::editsWriteBackToTheSelectedObject() {
    context().canvas->setSelectedObject(1, 0);
    panel().size->setValue(0.4);
    QCOMPARE(top().traces().first().width_mm, 0.4);
    panel().status->setCurrentText(QStringLiteral("Verified"));
    QCOMPARE(top().traces().first().status, QStringLiteral("Verified"));
    panel().comment->setPlainText(QStringLiteral("checked <b>by hand</b>"));
    QCOMPARE(top().traces().first().comment, QStringLiteral("checked <b>by hand</b>"));
    // The width edit rebuilt the connectivity: the trace starts on the VIA.
    QCOMPARE(panel().connections->text(), QStringLiteral("1"));

    context().canvas->setSelectedObject(3, 0);
    panel().size->setValue(0.8);
    // 0.8 mm of copper at 0.1 mm per pixel: a radius of 4 pixels.
    QCOMPARE(top().vias().first().radius_px, 4.0);
    QVERIFY(context().projectChangeCount > 0);
}

void TestAppProperties::editsAreIgnored_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("while the panel fills") << "filling";
    QTest::newRow("on a locked layer") << "locked";
    QTest::newRow("without a selection") << "nothing";
}

void TestAppProperties::editsAreIgnored() {
    QFETCH(QString, situation);
    context().canvas->setSelectedObject(1, 0);
    if (situation == QLatin1String("locked"))
        context().project->findLayer(QStringLiteral("cad_top"))->setLocked(true);
    if (situation == QLatin1String("nothing"))
        context().canvas->setSelectedObject(0, -1);
    if (situation == QLatin1String("filling"))
        panel().updating = true;
    setSelectedObjectSize(context(), 0.7);
    setSelectedObjectStatus(context(), QStringLiteral("Corrected"));
    panel().comment->setPlainText(QStringLiteral("typed"));
    setSelectedObjectComment(context());
    panel().updating = false;
    const CADTrace &trace = top().traces().first();
    QCOMPARE(trace.width_mm, 0.25);
    QCOMPARE(trace.status, QStringLiteral("Manual"));
    QCOMPARE(trace.comment, QString());
}

void TestAppProperties::viaOnAnUncalibratedLayerKeepsItsRadius() {
    ProjectImage *layer = context().project->findLayer(QStringLiteral("cad_top"));
    layer->setCalibrationPixels(0.0);
    layer->setCalibrationMillimeters(0.0);
    QCOMPARE(layer->millimetersPerPixel(), 0.0);
    context().canvas->setSelectedObject(3, 0);
    QVERIFY(!panel().size->isEnabled());
    QCOMPARE(panel().size->value(), 0.001);
    setSelectedObjectSize(context(), 0.9);
    QCOMPARE(top().vias().first().radius_px, 6.0);
    // The rebuild and the refresh ran all the same.
    QCOMPARE(panel().connections->text(), QStringLiteral("1"));
}

void TestAppProperties::selectionSurvivesTheLayerListMoving() {
    context().canvas->setSelectedObject(1, 0);
    // Appends past the list's capacity move every record of the project's layer list.
    const ProjectImage *before = &top();
    for (int i = 0; i < 64; ++i) {
        ProjectImage extra;
        extra.setId(QStringLiteral("extra_%1").arg(i));
        extra.setLayerKind(QStringLiteral("WORKING_COPY"));
        context().project->layers().append(extra);
    }
    QVERIFY(&top() != before);
    panel().status->setCurrentText(QStringLiteral("Corrected"));
    QCOMPARE(top().traces().first().status, QStringLiteral("Corrected"));
}

void TestAppProperties::deleteButtonDeletesTheSelection() {
    context().canvas->setSelectedObject(2, 0);
    panel().deleteButton->click();
    QVERIFY(top().pads().isEmpty());
    QVERIFY(!panel().group->isEnabled());
}

void TestAppProperties::frameTableIgnoresEditsWhileFilling() {
    ProjectImage *layer = context().project->findLayer(QStringLiteral("cad_top"));
    DetectedComponent frame;
    frame.reference_designator = QStringLiteral("R1");
    frame.rect = QRect(10, 10, 20, 10);
    layer->setDetectedComponents({frame});
    fillComponentFrameTable(context(), layer);
    QTableWidget *table = context().componentFrameTable;
    QCOMPARE(table->rowCount(), 1);
    // An edit that arrives while the table fills changes nothing.
    context().recognition.fillingTable = true;
    table->item(0, 4)->setText(QStringLiteral("99"));
    context().recognition.fillingTable = false;
    QCOMPARE(top().detectedComponents().first().rect.x(), 10);
    // On a locked layer the edit is taken back and the frame kept.
    layer->setLocked(true);
    table->item(0, 4)->setText(QStringLiteral("77"));
    QCOMPARE(top().detectedComponents().first().rect.x(), 10);
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("10"));
    table->setCurrentCell(0, 0);
    m_fixture->prompts.addAnswer(int(QMessageBox::Yes));
    deleteSelectedComponentFrame(context());
    QCOMPARE(top().detectedComponents().size(), 1);
    layer->setLocked(false);
    // Unlocked, the edit is stored.
    table->item(0, 4)->setText(QStringLiteral("12"));
    QCOMPARE(top().detectedComponents().first().rect.x(), 12);
    // Without a layer the delete button stays disabled.
    fillComponentFrameTable(context(), nullptr);
    table->setCurrentCell(-1, -1);
    QVERIFY(!context().componentFrameDeleteButton->isEnabled());
}

QTEST_MAIN(TestAppProperties)
#include "test_app_properties.moc"
