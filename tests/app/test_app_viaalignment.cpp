#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "projectdocument.h"
#include "viaalignmentcommands.h"
#include "viageometryrefresh.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonObject>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace WiringFixtures;

namespace {

// Four VIA holes spread as a quadrilateral over the 300 x 200 px Crop.
const QList<QPoint> kTopCentres = {QPoint(40, 40), QPoint(250, 50), QPoint(230, 160), QPoint(60, 150)};
const QPoint kBottomShift(6, -4); // bottom centre = top centre + shift

// The board outline proposal that follows a first CAD group is a dialog of its own: declined.
void declineNextModalDialog(QObject *context) {
    QTimer::singleShot(0, context, [context] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        else
            declineNextModalDialog(context);
    });
}

CADVia linkedVia(const QString &id, const QPoint &centre, const QString &link) {
    CADVia via;
    via.id = id;
    via.center = centre;
    via.radius_px = 3.0; // stale: 1.2 mm of copper measure 6 px at 0.1 mm per pixel
    via.drill_diameter_mm = 0.3;
    via.copper_diameter_mm = 1.2;
    via.inter_layer_link_id = link;
    return via;
}

// The wiring board with both CAD layers sized like their Crop and four linked VIA pairs; the bottom VIAs are
// shifted against the top ones. No links are stored: the layers share no group yet.
CADProject linkedBoard(const QPoint &bottomShift = kBottomShift) {
    CADProject project = board();
    QList<CADVia> top;
    QList<CADVia> bottom;
    for (int i = 0; i < kTopCentres.size(); ++i) {
        const QString link = QStringLiteral("L%1").arg(i + 1);
        top.append(linkedVia(QStringLiteral("top_%1").arg(i + 1), kTopCentres.at(i), link));
        bottom.append(linkedVia(QStringLiteral("bottom_%1").arg(i + 1), kTopCentres.at(i) + bottomShift, link));
    }
    for (ProjectImage &layer : project.layers()) {
        layer.setImageWidth(300);
        layer.setImageHeight(200);
        if (layer.id() == QLatin1String("cad_top"))
            layer.setVias(top);
        if (layer.id() == QLatin1String("cad_bottom")) {
            layer.setVias(bottom);
            layer.setTraces({});
        }
    }
    return project;
}

// The stored layers of a project, as the file would hold them.
QJsonValue storedLayers(const CADProject &project) {
    ProjectDocument document;
    if (!buildProjectDocument(project, QStringLiteral("0"), &document))
        return QJsonValue();
    return document.root.value(QLatin1String("layers"));
}

} // namespace

class TestAppViaAlignment : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void applyJoinsAGroupAndRefreshesTheVias();
    void twoPairsAlwaysWarn();
    void outOfBoundsFitIsBlocked();
    void groupedTargetSwapsAndTheThirdLayerJoins();
    void fewerThanTwoCadLayers();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    CADProject &project() { return *context().project; }
    const ProjectImage &layer(const char *id) { return *std::as_const(project()).findLayer(QString::fromLatin1(id)); }
    void load(const CADProject &board) {
        project() = board;
        ProjectWorkspace::refreshProjectTree(context());
        QVERIFY(switchActiveLayerById(context(), QStringLiteral("cad_top"), true));
        prompts().clearPrompts();
    }
    // Chooses the layers and the count in the pair dialog and presses its preview button.
    void answerDialog(const QString &reference, const QString &target, int count) {
        prompts().setDialogHandler([reference, target, count](QDialog &dialog) {
            auto *referenceBox = dialog.findChild<QComboBox *>(QStringLiteral("viaReferenceLayer"));
            referenceBox->setCurrentIndex(referenceBox->findData(reference));
            auto *targetBox = dialog.findChild<QComboBox *>(QStringLiteral("viaTargetLayer"));
            targetBox->setCurrentIndex(targetBox->findData(target));
            dialog.findChild<QSpinBox *>(QStringLiteral("viaRequiredPairCount"))->setValue(count);
            dialog.findChild<QDialogButtonBox *>(QStringLiteral("viaAlignmentButtons"))
                ->button(QDialogButtonBox::Ok)
                ->click();
            return dialog.result();
        });
    }
    QStringList promptKinds() {
        QStringList kinds;
        for (const ScriptedUserPrompts::Prompt &prompt : prompts().prompts())
            kinds.append(prompt.kind);
        return kinds;
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppViaAlignment::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Drawings are aligned in an open project.
    beginProjectSession(context(), QString());
    context().window->resize(1200, 800);
    context().window->show();
    context().canvas->resize(900, 600);
}

void TestAppViaAlignment::applyJoinsAGroupAndRefreshesTheVias() {
    load(linkedBoard());
    answerDialog("cad_top", "cad_bottom", 4);
    const quint64 changes = context().session->changeCount;
    declineNextModalDialog(this);
    alignDrawingsByVia(context());

    QCOMPARE(promptKinds(), QStringList({"dialog", "question"}));
    QCOMPARE(prompts().prompts().at(1).title, QStringLiteral("Предпросмотр совмещения чертежей по VIA"));
    QVERIFY(prompts().prompts().at(1).text.startsWith(
        QStringLiteral("Выбрано пар VIA: 4. Совпало: 4. Средняя ошибка: 0.00 px.\n\nМасштаб: 1.000000× (100.00%).")));
    const ProjectImage &top = layer("cad_top");
    const ProjectImage &bottom = layer("cad_bottom");
    QCOMPARE(top.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(top.synchronizationReferenceLayerId(), QStringLiteral("cad_top"));
    QCOMPARE(bottom.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(bottom.synchronizationReferenceLayerId(), QStringLiteral("cad_top"));
    QCOMPARE(bottom.synchronizationTransform().map(QPointF(kTopCentres.at(2) + kBottomShift)),
             QPointF(kTopCentres.at(2)));
    QCOMPARE(bottom.synchronizationPointCount(), 4);
    QCOMPARE(top.synchronizationInlierCount(), 4);
    QCOMPARE(context().session->overlaidLayerIds, QSet<QString>({"cad_top", "cad_bottom"}));
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_top"));
    QVERIFY(context().session->changeCount > changes);

    // The VIA geometry is already what an explicit refresh makes of the aligned layers.
    CADProject refreshed = project();
    refreshViaGeometryAfterSync(refreshed);
    QCOMPARE(project().viaLinks(), refreshed.viaLinks());
    QCOMPARE(project().viaLinks().size(), kTopCentres.size()); // the pairs became links of the group
    for (const ViaLinking::Link &link : project().viaLinks())
        QVERIFY(link.board_center_mm.has_value());
    for (const char *id : {"cad_top", "cad_bottom"}) {
        const QList<CADVia> &vias = layer(id).vias();
        QCOMPARE(vias.first().radius_px, 6.0);
        QCOMPARE(vias, std::as_const(refreshed).findLayer(QString::fromLatin1(id))->vias());
    }
}

void TestAppViaAlignment::twoPairsAlwaysWarn() {
    load(linkedBoard());
    const CADProject before = project();
    answerDialog("cad_top", "cad_bottom", 2);
    prompts().addAnswer(int(QMessageBox::Cancel));
    alignDrawingsByVia(context());

    QCOMPARE(promptKinds(), QStringList({"dialog", "warningQuestion"}));
    const ScriptedUserPrompts::Prompt &warning = prompts().prompts().last();
    QCOMPARE(warning.title, QStringLiteral("Проверьте пары VIA"));
    QVERIFY(warning.text.startsWith(QStringLiteral("Контрольные VIA лежат на одной прямой или выбраны только две")));
    QVERIFY(warning.text.endsWith(QStringLiteral("\n\nПродолжить к подтверждению?")));
    QCOMPARE(storedLayers(project()), storedLayers(before));
    QVERIFY(context().session->overlaidLayerIds.isEmpty());
    // The preview is dropped: nothing is overlaid.
    QTRY_VERIFY(context().canvas->synchronizedOverlay().isNull());
}

void TestAppViaAlignment::outOfBoundsFitIsBlocked() {
    // The bottom drawing has a trace in its lower right corner; moved onto the top by (10, 10) it leaves the canvas.
    CADProject board = linkedBoard(QPoint(-10, -10));
    CADTrace trace;
    trace.id = QStringLiteral("edge");
    trace.points = {QPoint(280, 185), QPoint(296, 196)};
    trace.width_mm = 0.25;
    board.findLayer(QStringLiteral("cad_bottom"))->setTraces({trace});
    load(board);
    const CADProject before = project();
    const quint64 changes = context().session->changeCount;
    answerDialog("cad_top", "cad_bottom", 4);
    alignDrawingsByVia(context());

    QCOMPARE(promptKinds(), QStringList({"dialog", "critical"}));
    QCOMPARE(prompts().prompts().last().title, QStringLiteral("Совмещение заблокировано"));
    QVERIFY(prompts().prompts().last().text.contains(QStringLiteral("CAD-объектов за границей канвы: 1 из 5.")));
    QCOMPARE(storedLayers(project()), storedLayers(before));
    QCOMPARE(project().viaLinks(), before.viaLinks());
    QCOMPARE(context().session->changeCount, changes);
    QTRY_VERIFY(context().canvas->synchronizedOverlay().isNull());
}

void TestAppViaAlignment::groupedTargetSwapsAndTheThirdLayerJoins() {
    // cad_bottom is a member of a group whose MASTER is a third CAD layer; the user picks it as the target.
    CADProject board = linkedBoard();
    ProjectImage master = cadLayer(QStringLiteral("cad_inner"), QStringLiteral("CAD INNER"), QStringLiteral("INNER"));
    master.setImageWidth(300);
    master.setImageHeight(200);
    master.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    master.setSynchronizationReferenceLayerId(QStringLiteral("cad_inner"));
    board.layers().append(master);
    ProjectImage *bottom = board.findLayer(QStringLiteral("cad_bottom"));
    const QTransform bottomToMaster = QTransform::fromTranslate(3, 2);
    bottom->setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    bottom->setSynchronizationReferenceLayerId(QStringLiteral("cad_inner"));
    bottom->setSynchronizationTransform(bottomToMaster);
    load(board);
    answerDialog("cad_top", "cad_bottom", 3);
    declineNextModalDialog(this);
    alignDrawingsByVia(context());

    const ProjectImage &top = layer("cad_top");
    QCOMPARE(top.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(top.synchronizationReferenceLayerId(), QStringLiteral("cad_inner"));
    // Top pixels go onto the bottom VIAs, then through the bottom's own place in the group.
    QCOMPARE(top.synchronizationTransform().map(QPointF(kTopCentres.at(1))),
             bottomToMaster.map(QPointF(kTopCentres.at(1) + kBottomShift)));
    QCOMPARE(top.synchronizationPoints(), QList<QPoint>({kTopCentres.at(0), kTopCentres.at(1), kTopCentres.at(2)}));
    QCOMPARE(layer("cad_bottom").synchronizationTransform(), bottomToMaster);
    for (const ProjectImage &l : project().layers())
        QVERIFY(l.synchronizationGroupId() != QLatin1String("cad_sync_group_2"));
    // The stored bottom layer became the reference: the preview and the result show on it.
    QCOMPARE(context().activeImageId(), QStringLiteral("cad_bottom"));
}

void TestAppViaAlignment::fewerThanTwoCadLayers() {
    CADProject board = linkedBoard();
    board.layers().removeLast();
    load(board);
    alignDrawingsByVia(context());
    QCOMPARE(promptKinds(), QStringList({"information"}));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Совмещение чертежей по VIA"));
}

QTEST_MAIN(TestAppViaAlignment)
#include "test_app_viaalignment.moc"
