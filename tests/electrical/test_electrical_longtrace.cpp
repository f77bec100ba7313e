// A trace of many points on a board full of objects: the detectors walk the segments near each object, not the
// whole trace for each one. The work is counted in segments visited, not timed.
#include "componentpaddetectors.h"
#include "copperrefill.h"
#include "generatedboard.h"
#include "tracepaddetector.h"
#include "tracesegmentindex.h"
#include "tracetracecontacts.h"
#include "traceviadetector.h"

#include <QtTest>

#include <functional>

using namespace Electrical;

namespace {

constexpr int kPoints = 20000;

// One trace that zigzags over the whole first layer in rows, so that every object of the layer lies near it.
CADProject boardWithLongTrace() {
    fixtures::BoardRecipe recipe;
    recipe.traceSegments = 3000;
    recipe.vias = 800;
    recipe.pads = 400;
    recipe.sizePx = 1200.0;
    recipe.footprintsPerLayer = 12;
    CADProject project = fixtures::generateBoard(recipe);
    ProjectImage &layer = project.layers()[0];
    CADTrace trace;
    trace.id = QStringLiteral("long_trace");
    trace.width_mm = 0.1;
    const int rows = 100;
    const int perRow = kPoints / rows;
    for (int i = 0; i < kPoints; ++i) {
        const int row = i / perRow;
        const int column = row % 2 == 0 ? i % perRow : perRow - 1 - i % perRow;
        trace.points.append(QPoint(column * 1200 / perRow, row * 12 + 6));
    }
    QList<CADTrace> traces = layer.traces();
    traces.append(trace);
    layer.setTraces(traces);
    return project;
}

} // namespace

class LongTraceTest : public QObject {
    Q_OBJECT

private slots:
    void detectorsWalkOnlyTheSegmentsNearEachObject_data();
    void detectorsWalkOnlyTheSegmentsNearEachObject();
};

void LongTraceTest::detectorsWalkOnlyTheSegmentsNearEachObject_data() {
    QTest::addColumn<QString>("detector");
    for (const char *name : {"TRACE_VIA", "TRACE_PAD", "TRACE_TRACE", "TRACE_COMPONENT_PAD"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void LongTraceTest::detectorsWalkOnlyTheSegmentsNearEachObject() {
    QFETCH(QString, detector);
    static const CADProject board = boardWithLongTrace();
    CADProject project = board;
    const ProjectImage &layer = board.layers().at(0);
    const QString longTrace = QStringLiteral("long_trace");

    // The objects of the detector's kind that the trace may touch: the whole trace for each would be this many
    // times its segments.
    qsizetype objects = 0;
    std::function<void()> run;
    if (detector == QLatin1String("TRACE_VIA")) {
        objects = layer.vias().size();
        run = [&] { detectTraceVia(project, -1.0); };
    } else if (detector == QLatin1String("TRACE_PAD")) {
        objects = layer.pads().size();
        run = [&] { detectTracePad(project, -1.0); };
    } else if (detector == QLatin1String("TRACE_TRACE")) {
        objects = layer.traces().size() - 1;
        run = [&] { detectTraceTrace(project, -1.0); };
    } else {
        for (const ComponentLibrary::ComponentInstance &instance : board.componentInstances())
            objects += instance.layer_id == layer.id() ? instance.definition_snapshot.footprint.pads.size() : 0;
        run = [&] { detectTraceComponentPad(project, -1.0); };
    }
    QVERIFY(objects > 50);

    TraceSegmentIndex::segmentVisits = 0;
    run();
    const quint64 visits = TraceSegmentIndex::segmentVisits;

    // The trace touches many of them, at segments along its whole length.
    int contacts = 0;
    for (const ElectricalConnection &c : project.electricalConnections())
        contacts += c.first.objectId == longTrace || c.second.objectId == longTrace ? 1 : 0;
    QVERIFY2(contacts > 10, qPrintable(QString::number(contacts)));

    const quint64 wholeTraceForEach = quint64(kPoints - 1) * quint64(objects);
    QVERIFY2(visits * 20 < wholeTraceForEach,
             qPrintable(QStringLiteral("%1 segments visited for %2 objects").arg(visits).arg(objects)));
}

QTEST_GUILESS_MAIN(LongTraceTest)
#include "test_electrical_longtrace.moc"
