#include "generatedcopper.h"
#include "layercontacts.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace fixtures;

namespace {

using Contacts = std::shared_ptr<const LayerContacts>;
using Edit = std::function<void(CopperBoard &)>;

Contacts collectOn(CopperBoard &board, const char *layerId, const Contacts &previous) {
    return LayerContacts::collect(*board.layer(layerId), board.layers, board.links, nullptr, previous);
}

// The same collection made off the application thread, where no comparison of lists is kept and the lists that
// changed are compared in place.
Contacts collectOnWorker(CopperBoard &board, const char *layerId, const Contacts &previous) {
    Contacts made;
    std::unique_ptr<QThread> thread(QThread::create([&] { made = collectOn(board, layerId, previous); }));
    thread->start();
    thread->wait();
    return made;
}

// A collection followed from `previous` against one made from nothing: the same contacts in the same order with
// the same touching nets, and the serials of a followed collection (an entry taken over is the very entry the
// collection before held, the others are made anew and listed with those that went).
void compareWithWhole(const Contacts &followed, const Contacts &whole, const Contacts &previous, const QString &where) {
    QVERIFY2(followed->error() == whole->error(), qPrintable(where + ": " + followed->error()));
    if (!whole->error().isEmpty())
        return;
    const auto &a = followed->entries();
    const auto &e = whole->entries();
    QVERIFY2(a.size() == e.size(), qPrintable(where));
    for (int i = 0; i < int(e.size()); ++i) {
        const CopperContact &x = a.at(i)->contact, &y = e.at(i)->contact;
        const QString at = where + QStringLiteral(" / %1 %2").arg(i).arg(y.key);
        QVERIFY2(x.key == y.key && a.at(i)->label() == e.at(i)->label() && x.net == y.net, qPrintable(at));
        QVERIFY2(x.bounds == y.bounds && x.center == y.center && x.radius == y.radius, qPrintable(at));
        QVERIFY2(x.passage == y.passage && x.passageClearance == y.passageClearance &&
                     x.isolatedFromPlanes == y.isolatedFromPlanes,
                 qPrintable(at));
        QVERIFY2(a.at(i)->copper().rings == e.at(i)->copper().rings, qPrintable(at));
        QVERIFY2(followed->rootNet(i) == whole->rootNet(i) && followed->rootConflict(i) == whole->rootConflict(i),
                 qPrintable(at));
        QVERIFY2(followed->root(i) == whole->root(i), qPrintable(at));
    }
    QCOMPARE(followed->carriesNets(), whole->carriesNets());
    QCOMPARE(followed->largestReach(), whole->largestReach());
    QCOMPARE(followed->conflicts().size(), whole->conflicts().size());
    for (qsizetype k = 0; k < whole->conflicts().size(); ++k) {
        QCOMPARE(followed->conflicts().at(k).root, whole->conflicts().at(k).root);
        QCOMPARE(followed->conflicts().at(k).message, whole->conflicts().at(k).message);
    }
    for (int i = 0; i < int(e.size()); ++i) {
        QCOMPARE(followed->positionOf(a.at(i)->serial), i);
        QCOMPARE(followed->hasKey(e.at(i)->contact.key), true);
    }

    // The serials against the collection before (the last one without a problem).
    if (!previous || followed->madeFrom() == 0)
        return;
    const bool fromPrevious = followed->madeFrom() == previous->serial();
    QList<int> madeAnew;
    QList<QRectF> changedBounds;
    QStringList changedKeys;
    QSet<quint64> kept;
    int last = -1;
    bool inOrder = true;
    for (int i = 0; i < int(a.size()); ++i) {
        const quint64 serial = a.at(i)->serial;
        if (serial > followed->serial()) {
            madeAnew.append(i);
            changedBounds.append(a.at(i)->contact.bounds);
            changedKeys.append(a.at(i)->contact.key);
            continue;
        }
        kept.insert(serial);
        if (!fromPrevious)
            continue;
        const int was = previous->positionOf(serial);
        QVERIFY2(was >= 0, qPrintable(where + ": an entry of neither collection"));
        // A kept entry is the same object as before: nothing of its contact changed.
        QVERIFY2(previous->entries().at(was) == a.at(i), qPrintable(where));
        inOrder = inOrder && was > last;
        last = was;
    }
    QCOMPARE(followed->madeAnew(), madeAnew);
    if (!fromPrevious)
        return;
    QCOMPARE(followed->keepsOrder(), inOrder);
    // A kept entry's position now follows from its position before, where the order is kept.
    QCOMPARE(followed->followsBase(), inOrder);
    if (inOrder) {
        QHash<const LayerContacts::Entry *, int> now;
        for (int i = 0; i < int(a.size()); ++i)
            now.insert(a.at(i).get(), i);
        for (int p = 0; p < int(previous->entries().size()); ++p)
            QCOMPARE(followed->positionFromBase(p), now.value(previous->entries().at(p).get(), -1));
    }
    for (const std::shared_ptr<const LayerContacts::Entry> &entry : previous->entries()) {
        if (!kept.contains(entry->serial)) {
            changedBounds.append(entry->contact.bounds);
            changedKeys.append(entry->contact.key);
            QCOMPARE(followed->positionOf(entry->serial), -1);
        }
    }
    QCOMPARE(followed->changedKeys(), changedKeys);
    QCOMPARE(followed->changedBounds(), changedBounds);
}

QList<CADVia> &viasOf(CopperBoard &board, const QString &layerId, QList<CADVia> &holder) {
    holder = board.layer(layerId)->vias();
    return holder;
}

void setVias(CopperBoard &board, const QString &layerId, const QList<CADVia> &vias) {
    board.layer(layerId)->setVias(vias);
}

// Moves every VIA of the link by `shift` pixels (its MASTER VIA among them when `master`).
void moveLinkVias(CopperBoard &board, const ViaLinking::Link &link, const QPointF &shift, bool master) {
    for (const ViaLinking::Member &member : link.members) {
        if (!master && member.layer_id == link.master_layer_id)
            continue;
        QList<CADVia> vias;
        for (CADVia &via : viasOf(board, member.layer_id, vias)) {
            if (via.id != member.via_id)
                continue;
            *via.precise_image_center += shift;
            via.center = via.precise_image_center->toPoint();
        }
        setVias(board, member.layer_id, vias);
    }
}

void removeLink(CopperBoard &board, qsizetype index) {
    const ViaLinking::Link link = board.links.takeAt(index);
    for (ProjectImage &layer : board.layers) {
        QList<CADVia> vias = layer.vias();
        vias.removeIf([&link](const CADVia &via) { return via.inter_layer_link_id == link.id; });
        layer.setVias(vias);
    }
}

// One random edit of the kinds a user makes on the board's copper.
void randomEdit(CopperBoard &board, QRandomGenerator &random, int serial) {
    const char *layerIds[] = {"top", "in1", "in2"};
    ProjectImage &layer = *board.layer(layerIds[random.bounded(3)]);
    const auto anyLink = [&] { return qsizetype(random.bounded(int(board.links.size()))); };
    switch (random.bounded(9)) {
    case 0:
        addRandomThroughVia(board, random, QStringLiteral("added_%1").arg(serial), 2000.0);
        return;
    case 1:
        removeLink(board, anyLink());
        return;
    case 2:
        moveLinkVias(board, board.links.at(anyLink()), QPointF(random.bounded(-30, 30), random.bounded(-30, 30)),
                     random.bounded(2) == 0);
        return;
    case 3: {
        ViaLinking::Link &link = board.links[anyLink()];
        link.through_stack->confirmed_net = randomNet(random);
        return;
    }
    case 4: {
        // Taken out and its new form appended, as undo states put a link back.
        ViaLinking::Link link = board.links.takeAt(anyLink());
        link.finished_drill_diameter_mm += 0.01;
        board.links.append(link);
        return;
    }
    case 5: {
        QList<CADTrace> traces = layer.traces();
        traces.insert(random.bounded(int(traces.size()) + 1),
                      randomTrace(random, QStringLiteral("drawn_%1").arg(serial), board, 2000.0));
        layer.setTraces(traces);
        return;
    }
    case 6: {
        QList<CADTrace> traces = layer.traces();
        if (!traces.isEmpty())
            traces.removeAt(random.bounded(int(traces.size())));
        layer.setTraces(traces);
        return;
    }
    case 7: {
        QList<CADPad> pads = layer.pads();
        const QPoint c(random.bounded(2000), random.bounded(2000));
        pads.append(pad(QStringLiteral("pad_added_%1").arg(serial), QRect(c, QSize(40, 24)), 1.0, 0.6));
        layer.setPads(pads);
        return;
    }
    case 8: {
        QList<CADVia> vias = layer.vias();
        vias.append(
            via(QStringLiteral("plain_%1").arg(serial), QPointF(random.bounded(2000.0), random.bounded(2000.0)), 4.0));
        layer.setVias(vias);
        return;
    }
    }
}

} // namespace

class TestCopperLayerContacts : public QObject {
    Q_OBJECT

private slots:
    void followedEqualsWhole_data();
    void followedEqualsWhole();
    void randomEditsFollowedEqualWhole();
};

// Each edit, then the board as it was, each collected from the collection before (on the layer of the planes and on
// one only a VIA passes) and compared with a collection made from nothing.
void TestCopperLayerContacts::followedEqualsWhole_data() {
    QTest::addColumn<Edit>("edit");
    QTest::newRow("nothing changed, lists copied apart") << Edit([](CopperBoard &board) {
        for (ProjectImage &layer : board.layers) {
            QList<CADVia> vias = layer.vias();
            vias.detach();
            layer.setVias(vias);
        }
        board.links.detach();
    });
    QTest::newRow("through VIA added") << Edit([](CopperBoard &board) {
        QRandomGenerator random(7);
        addRandomThroughVia(board, random, QStringLiteral("added"), 2000.0);
    });
    QTest::newRow("through VIA deleted") << Edit([](CopperBoard &board) { removeLink(board, 11); });
    // More than a few physical VIAs leave (and come back in the step after): the set of them is made anew, and the
    // VIAs left behind on the other layers are no longer physical VIAs.
    QTest::newRow("many links dropped, their VIAs left") << Edit([](CopperBoard &board) {
        board.links.remove(3, 100);
    });
    QTest::newRow("through VIA moved") << Edit(
        [](CopperBoard &board) { moveLinkVias(board, board.links.at(5), QPointF(7, -3), true); });
    QTest::newRow("VIAs moved beside their MASTER")
        << Edit([](CopperBoard &board) { moveLinkVias(board, board.links.at(5), QPointF(7, -3), false); });
    QTest::newRow("link's net changed") << Edit(
        [](CopperBoard &board) { board.links[9].through_stack->confirmed_net = QStringLiteral("SIG"); });
    QTest::newRow("link put back at the end") << Edit([](CopperBoard &board) {
        ViaLinking::Link link = board.links.takeAt(2);
        link.finished_drill_diameter_mm += 0.05;
        board.links.append(link);
    });
    // A link's id twice where the list changed: no link of the changed part is followed.
    QTest::newRow("link put back at the end, another one twice") << Edit([](CopperBoard &board) {
        ViaLinking::Link link = board.links.takeAt(2);
        link.finished_drill_diameter_mm += 0.05;
        board.links.append(link);
        board.links.append(board.links.at(5));
    });
    QTest::newRow("link without a through stack")
        << Edit([](CopperBoard &board) { board.links[4].through_stack.reset(); });
    QTest::newRow("MASTER VIA gone") << Edit([](CopperBoard &board) {
        const ViaLinking::Link &link = board.links.at(6);
        QList<CADVia> vias = board.layer(link.master_layer_id)->vias();
        vias.removeIf([&link](const CADVia &via) { return via.id == link.master_via_id; });
        setVias(board, link.master_layer_id, vias);
    });
    QTest::newRow("MASTER VIA's id repeated") << Edit([](CopperBoard &board) {
        const ViaLinking::Link &link = board.links.at(6);
        QList<CADVia> vias = board.layer(link.master_layer_id)->vias();
        CADVia twin =
            *std::find_if(vias.cbegin(), vias.cend(), [&](const CADVia &v) { return v.id == link.master_via_id; });
        *twin.precise_image_center += QPointF(40, 0);
        twin.center = twin.precise_image_center->toPoint();
        vias.prepend(twin);
        setVias(board, link.master_layer_id, vias);
    });
    QTest::newRow("unlinked VIA on another layer") << Edit([](CopperBoard &board) {
        QList<CADVia> vias = board.layer("bottom")->vias();
        vias.append(via(QStringLiteral("stray"), QPointF(500, 500), 4.0));
        setVias(board, QStringLiteral("bottom"), vias);
    });
    // Two uncovered VIAs: the one first in the list is named, though the one near the end is found first.
    QTest::newRow("unlinked VIAs on another layer, one near the end") << Edit([](CopperBoard &board) {
        QList<CADVia> vias = board.layer("bottom")->vias();
        vias.insert(5, via(QStringLiteral("stray"), QPointF(500, 500), 4.0));
        vias[vias.size() - 2].inter_layer_link_id = QStringLiteral("no such link");
        setVias(board, QStringLiteral("bottom"), vias);
    });
    QTest::newRow("VIA of a through VIA moved to another link") << Edit([](CopperBoard &board) {
        QList<CADVia> vias = board.layer("bottom")->vias();
        vias[3].inter_layer_link_id = QStringLiteral("no such link");
        setVias(board, QStringLiteral("bottom"), vias);
    });
    QTest::newRow("plain VIA added on the layer") << Edit([](CopperBoard &board) {
        QList<CADVia> vias = board.layer("in1")->vias();
        vias.insert(10, via(QStringLiteral("plain"), QPointF(900, 900), 4.0));
        setVias(board, QStringLiteral("in1"), vias);
    });
    QTest::newRow("trace drawn and one deleted") << Edit([](CopperBoard &board) {
        QList<CADTrace> traces = board.layer("in1")->traces();
        traces.removeAt(3);
        traces.append(trace(QStringLiteral("drawn"), {QPointF(300, 300), QPointF(600, 300)}, 0.2));
        board.layer("in1")->setTraces(traces);
    });
    QTest::newRow("trace put at the end") << Edit([](CopperBoard &board) {
        QList<CADTrace> traces = board.layer("in1")->traces();
        traces.append(traces.takeFirst());
        board.layer("in1")->setTraces(traces);
    });
    QTest::newRow("pad moved") << Edit([](CopperBoard &board) {
        QList<CADPad> pads = board.layer("in1")->pads();
        pads[2].rect.translate(15, 0);
        board.layer("in1")->setPads(pads);
    });
    QTest::newRow("MASTER layer's frame changed") << Edit([](CopperBoard &board) {
        ProjectImage &top = *board.layer("top");
        top.setSynchronizationTransform(QTransform::fromTranslate(0.5, 0.0));
    });
}

void TestCopperLayerContacts::followedEqualsWhole() {
    QFETCH(Edit, edit);
    CopperBoard board = generateCopperBoard({});
    const CopperBoard original = board;
    for (const char *layerId : {"in1", "in3"}) {
        Contacts previous = collectOn(board, layerId, nullptr);
        QVERIFY(previous->error().isEmpty());
        for (int step = 0; step < 2; ++step) {
            if (step == 0)
                edit(board);
            else
                board = original;
            // Off the application thread first: the comparisons it makes are remembered for the one after it.
            const Contacts onWorker = collectOnWorker(board, layerId, previous);
            const Contacts followed = collectOn(board, layerId, previous);
            const Contacts whole = collectOn(board, layerId, nullptr);
            compareWithWhole(onWorker, whole, previous, QStringLiteral("%1 step %2 on a worker").arg(layerId).arg(step));
            compareWithWhole(followed, whole, previous, QStringLiteral("%1 step %2").arg(layerId).arg(step));
            if (QTest::currentTestFailed())
                return;
            // After a problem the next one starts from the last collection without one.
            previous = followed;
        }
    }
}

// A chain of random edits, each collection followed from the one before, on both layers of planes.
void TestCopperLayerContacts::randomEditsFollowedEqualWhole() {
    CopperBoard board = generateCopperBoard({});
    QRandomGenerator random(2026);
    Contacts in1 = collectOn(board, "in1", nullptr);
    Contacts in2 = collectOn(board, "in2", nullptr);
    for (int step = 0; step < 80; ++step) {
        randomEdit(board, random, step);
        for (Contacts *held : {&in1, &in2}) {
            const char *layerId = held == &in1 ? "in1" : "in2";
            const Contacts followed = collectOn(board, layerId, *held);
            compareWithWhole(followed, collectOn(board, layerId, nullptr), *held,
                             QStringLiteral("%1 step %2").arg(layerId).arg(step));
            if (QTest::currentTestFailed())
                return;
            *held = followed;
        }
    }
}

QTEST_APPLESS_MAIN(TestCopperLayerContacts)
#include "test_copper_layercontacts.moc"
