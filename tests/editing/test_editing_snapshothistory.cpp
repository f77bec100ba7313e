// The undo history's stored steps: whatever it takes over from the step beside it (parts carried through writes it
// was told of, or the same records found from both ends), each step gives back exactly the lists stored.

#include "snapshothistory.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

namespace {

CADVia freshVia(QRandomGenerator &random, int serial) {
    CADVia via;
    via.id = QStringLiteral("via_%1").arg(serial);
    via.center = QPoint(random.bounded(1000), random.bounded(1000));
    via.radius_px = 2.0 + random.bounded(5);
    return via;
}

// One write of a list, as the editor makes them: a record changed in place, taken out, or new ones put in.
QList<CADVia> randomWrite(const QList<CADVia> &before, QRandomGenerator &random, int &serial,
                          QList<ListDerivation::Splice> &splices) {
    QList<CADVia> after = before;
    const int kind = before.isEmpty() ? 2 : random.bounded(4);
    if (kind == 0) {
        const qsizetype at = random.bounded(int(after.size()));
        after[at].center += QPoint(1 + random.bounded(9), 0);
        splices.append({at, 1, 1, ListDerivation::Ids::Kept});
    } else if (kind == 1) {
        const qsizetype at = random.bounded(int(after.size()));
        after.removeAt(at);
        splices.append({at, 1, 0, ListDerivation::Ids::Kept});
    } else {
        const qsizetype at = kind == 2 ? after.size() : random.bounded(int(after.size()) + 1);
        const int count = 1 + random.bounded(3);
        for (int k = 0; k < count; ++k)
            after.insert(at + k, freshVia(random, ++serial));
        splices.append({at, 0, count, ListDerivation::Ids::Fresh});
    }
    return after;
}

LayerSnapshot snapshotOf(const QList<CADVia> &vias, const QList<CADTrace> &traces) {
    LayerSnapshot snapshot;
    snapshot.vias = vias;
    snapshot.traces = traces;
    return snapshot;
}

} // namespace

class SnapshotHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void everyStepGivesBackItsLists_data();
    void everyStepGivesBackItsLists();
};

void SnapshotHistoryTest::everyStepGivesBackItsLists_data() {
    QTest::addColumn<int>("toldPercent");
    QTest::addColumn<bool>("drags");
    QTest::addColumn<int>("listSize");
    QTest::newRow("writes told") << 100 << false << 300;
    QTest::newRow("writes not told") << 0 << false << 300;
    QTest::newRow("some told") << 60 << false << 300;
    QTest::newRow("drag steps told") << 100 << true << 300;
    QTest::newRow("drag steps, some told") << 60 << true << 300;
    QTest::newRow("short lists") << 70 << true << 3;
}

// An editor's session on one layer: edits (a step, then writes), drags (writes from the press's lists again and
// again, the step at the release), undo and redo between two histories, the oldest step dropped past the cap. Each
// step is compared with the lists it was given when it is taken back.
void SnapshotHistoryTest::everyStepGivesBackItsLists() {
    QFETCH(int, toldPercent);
    QFETCH(bool, drags);
    QFETCH(int, listSize);
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        int serial = 0;
        QList<CADVia> vias;
        for (int i = 0; i < listSize; ++i)
            vias.append(freshVia(random, ++serial));
        QList<CADTrace> traces; // a list no write touches
        for (int i = 0; i < 20; ++i) {
            CADTrace trace;
            trace.id = QStringLiteral("trace_%1").arg(i);
            trace.points = {QPoint(i, 0), QPoint(i, 10)};
            traces.append(trace);
        }
        SnapshotHistory undo;
        SnapshotHistory redo;
        std::vector<LayerSnapshot> undoSteps;
        std::vector<LayerSnapshot> redoSteps;
        const auto write = [&](const QList<CADVia> &from) {
            QList<ListDerivation::Splice> splices;
            const QList<CADVia> written = randomWrite(from, random, serial, splices);
            if (int(random.bounded(100)) < toldPercent)
                undo.noteWrite(from, written, splices);
            return written;
        };
        const auto push = [&](const LayerSnapshot &snapshot) {
            undo.append(snapshot, undo.isEmpty() ? &redo : nullptr);
            undoSteps.push_back(snapshot);
            if (undo.size() > 12) {
                undo.removeFirst();
                undoSteps.erase(undoSteps.begin());
            }
            redo.clear();
            redoSteps.clear();
        };
        const auto takeBack = [&](SnapshotHistory &from, std::vector<LayerSnapshot> &fromSteps, SnapshotHistory &to,
                                  std::vector<LayerSnapshot> &toSteps) {
            const LayerSnapshot target = from.last();
            QCOMPARE(target.vias, fromSteps.back().vias);
            QCOMPARE(target.traces, fromSteps.back().traces);
            const LayerSnapshot current = snapshotOf(vias, traces);
            to.append(current, &from);
            toSteps.push_back(current);
            from.removeLast();
            fromSteps.pop_back();
            vias = target.vias;
        };
        for (int round = 0; round < 60; ++round) {
            const int action = random.bounded(10);
            if (action < 5 || (!drags && action < 8)) {
                push(snapshotOf(vias, traces));
                for (int w = random.bounded(1, 4); w > 0; --w)
                    vias = write(vias);
            } else if (action < 8) {
                const QList<CADVia> press = vias;
                for (int step = random.bounded(1, 4); step > 0; --step)
                    vias = write(press);
                push(snapshotOf(press, traces));
            } else if (action == 8 && !undoSteps.empty()) {
                takeBack(undo, undoSteps, redo, redoSteps);
            } else if (action == 9 && !redoSteps.empty()) {
                takeBack(redo, redoSteps, undo, undoSteps);
            }
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(undo.size(), qsizetype(undoSteps.size()));
        while (!undoSteps.empty()) {
            const LayerSnapshot step = undo.last();
            QCOMPARE(step.vias, undoSteps.back().vias);
            QCOMPARE(step.traces, undoSteps.back().traces);
            undo.removeLast();
            undoSteps.pop_back();
        }
        QVERIFY(undo.isEmpty());
    }
}

QTEST_APPLESS_MAIN(SnapshotHistoryTest)
#include "test_editing_snapshothistory.moc"
