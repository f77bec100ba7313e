/*
 * Loads a real board project, shows it in the board panel and checks the picture and the pin
 * selection against the project's own data. The init slot does the shared work once: read the
 * project, add an outline if none exists, rebuild the connectivity, then wait for the panel's
 * build to end. Both tests read the snapshot held by the panel's canvas, so they depend on that
 * slot having run. If the board file is absent, the init slot skips and neither test runs.
 */
#include "boardcanvas.h"
#include "boardfixtures.h"
#include "boardlayerstyle.h"
#include "electricalrebuild.h"
#include "networks.h"
#include "pcbboardviewpanel.h"
#include "projectfile.h"
#include "realboard.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace PcbBoardView;

namespace {

// The type is compared trimmed and in upper case, so " board_outline " counts, but only on a layer
// of kind CAD.
bool hasBoardOutline(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() == QLatin1String("CAD") &&
            layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE"))
            return true;
    }
    return false;
}

// A rectangular outline around everything drawn on the first CAD layer, in its frame and synchronization group.
void addBoardOutline(CADProject &project) {
    const ProjectImage *first = nullptr;
    QRectF bounds;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        // Only the first CAD layer gives scale, group and transform; the traces of each CAD layer
        // widen the bounds.
        first = first ? first : &layer;
        for (const CADTrace &trace : layer.traces())
            bounds |= traceBoundingRect(trace);
    }
    QVERIFY(first);
    ProjectImage outline = boardfixtures::outlineLayer(bounds.adjusted(-10, -10, 10, 10), first->millimetersPerPixel(),
                                                       first->synchronizationGroupId(), "test_outline");
    // Everything needed from first is read before the append, which may move the list's elements
    // and leave the pointer dangling.
    outline.setSynchronizationTransform(first->synchronizationTransform());
    project.layers().append(outline);
}

QPointF widgetPoint(const BoardCanvas &canvas, const QPointF &mm) {
    return canvas.boardOrigin() + mm * canvas.boardScale();
}

// Compares channel by channel and ignores alpha: a red of 100 matches 88 to 112.
bool close(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace

class TestBoardviewRealBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsListsAndDrawsTheBoard();
    void pickedPinShowsItsNet();
    void cleanupTestCase() { delete m_panel; }

private:
    CADProject m_project;
    // The picture's build, as the owner of a project holds it.
    std::shared_ptr<BoardSnapshotJob> m_build = std::make_shared<BoardSnapshotJob>();
    // Holds a pointer to m_project, so cleanupTestCase deletes it while the project still exists;
    // after a skip it is null and the delete does nothing.
    Panel *m_panel = nullptr;
};

void TestBoardviewRealBoard::initTestCase() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(readRealBoard(dir, &m_project, &error), qPrintable(error));
    if (!hasBoardOutline(m_project))
        addBoardOutline(m_project);
    // Has to come before the tests, because pickedPinShowsItsNet compares the panel's text with
    // the networks asked from this project.
    Electrical::rebuildAll(m_project);

    m_panel = new Panel;
    m_panel->resize(1400, 900);
    m_panel->show();
    m_panel->setProject(&m_project, m_build);
    m_panel->refreshIssues();
    // Runs the event loop for up to two minutes. It shows only that the build ended; each test
    // checks for itself that there is a snapshot.
    QVERIFY(QTest::qWaitFor([this] { return !m_panel->isBuilding(); }, 120000));
}

void TestBoardviewRealBoard::buildsListsAndDrawsTheBoard() {
    BoardCanvas *canvas = m_panel->canvas();
    QVERIFY2(canvas->snapshot(), qPrintable(m_panel->findChild<QLabel *>("cleanPcbStatus")->text()));
    const BoardSnapshot &snapshot = *canvas->snapshot();

    // Every copper layer has its entry in the layer combo.
    QStringList listed;
    const QComboBox *combo = m_panel->findChild<QComboBox *>("cleanPcbLayerCombo");
    for (int i = 1; i < combo->count(); ++i)
        listed.append(combo->itemData(i).toString());
    int copperLayers = 0;
    for (const ProjectImage &layer : m_project.layers()) {
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER")) {
            ++copperLayers;
            QVERIFY2(listed.contains(layer.id()), qPrintable(layer.id()));
        }
    }
    // The 4 copper layers here and the 3 filled zones below belong to this board file; the totals
    // also keep the loops from passing with nothing found.
    QCOMPARE(copperLayers, 4);

    // Each filled zone is drawn in its layer's colour when its layer is shown alone.
    int zones = 0;
    for (const BoardLayer &layer : snapshot.layers) {
        for (const BoardShape &area : layer.copperAreas) {
            if (area.fillPath.isEmpty())
                continue;
            ++zones;
            canvas->setVisibleLayerIds({layer.id});
            const QImage image = canvas->grab().toImage();
            const QRectF box = area.fillPath.boundingRect();
            int inside = 0, coloured = 0;
            // Samples a 39 by 39 grid that leaves out the edges of the bounding box. Points
            // outside the fill or off the grabbed image do not count.
            for (int i = 1; i < 40; ++i) {
                for (int j = 1; j < 40; ++j) {
                    const QPointF mm(box.left() + box.width() * i / 40.0, box.top() + box.height() * j / 40.0);
                    if (!area.fillPath.contains(mm))
                        continue;
                    const QPoint at = widgetPoint(*canvas, mm).toPoint();
                    if (!image.rect().contains(at))
                        continue;
                    ++inside;
                    coloured += close(image.pixelColor(at), layerColor(layer)) ? 1 : 0;
                }
            }
            QVERIFY2(inside > 20, qPrintable(area.id));
            // Four in five samples must match: of 100 inside, 80 pass and 79 fail.
            QVERIFY2(coloured * 10 >= inside * 8,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(area.id).arg(coloured).arg(inside)));
        }
    }
    QCOMPARE(zones, 3);
}

void TestBoardviewRealBoard::pickedPinShowsItsNet() {
    BoardCanvas *canvas = m_panel->canvas();
    QVERIFY(canvas->snapshot());
    // A pin with a net when the connectivity names one, else the first pin.
    const BoardLayer *pinLayer = nullptr;
    const BoardShape *pin = nullptr;
    for (const BoardLayer &layer : canvas->snapshot()->layers) {
        for (const BoardComponent &component : layer.components) {
            for (const BoardShape &pad : component.pads) {
                const bool named =
                    !Electrical::networksOfObject(m_project, ObjectKind::ComponentPad, layer.id, pad.id).isEmpty();
                // The first pin is taken at once, which also sets pinLayer before the second
                // condition reads it. A named pin then replaces it only while the current one has
                // no network, so the first named pin stays.
                if (!pin ||
                    (named && Electrical::networksOfObject(m_project, ObjectKind::ComponentPad, pinLayer->id, pin->id)
                                  .isEmpty())) {
                    pinLayer = &layer;
                    pin = &pad;
                }
            }
        }
    }
    QVERIFY(pin);
    canvas->setVisibleLayerIds({pinLayer->id});
    const QPointF at = widgetPoint(*canvas, QPolygonF(pin->polygon).boundingRect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the selection can be checked right away.
    QApplication::sendEvent(canvas, &press);
    QVERIFY(canvas->selection());
    QCOMPARE(canvas->selection()->padId, pin->id);
    QCOMPARE(m_panel->selectedComponentId(), pin->ownerId);

    // The label depends on how many networks the pin belongs to: one is named, none is reported as
    // not established, several as ambiguous.
    const QStringList nets = Electrical::networksOfObject(m_project, ObjectKind::ComponentPad, pinLayer->id, pin->id);
    const QString label = m_panel->findChild<QLabel *>("cleanPcbElectricalPath")->text();
    if (nets.size() == 1)
        QVERIFY2(label.contains(QStringLiteral("Контакт %1 · сеть %2").arg(pin->id, nets.first())), qPrintable(label));
    else if (nets.isEmpty())
        QVERIFY2(label.endsWith(QStringLiteral("Контакт %1: цепь не установлена.").arg(pin->id)), qPrintable(label));
    else
        QVERIFY2(label.contains(QStringLiteral("неоднозначно")), qPrintable(label));
}

QTEST_MAIN(TestBoardviewRealBoard)
#include "test_boardview_realboard.moc"
