/*
 * Runs the precise fit of a layer through to acceptance, cancellation or refusal in a real main
 * window, with scripted prompts in place of the user. A test fills the project with small Crop and
 * CAD layers, sets the row to choose and a handler that works the dialog while it is open, and
 * then starts the fit by its function or its action. Row and handler must be set first, because
 * the fit returns only after the dialog has closed. Afterwards the tests compare transforms, VIA
 * geometry, overlays and recorded prompts. The window is rebuilt and the prompts are reset before
 * each test, so nothing carries over.
 */
#include "../images/imagefixtures.h"
#include "mainwindowfixture.h"

#include "activelayerswitch.h"
#include "boardlevelling.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "groupsynchronization.h"
#include "precisefitcommands.h"
#include "projectworkspace.h"
#include "viageometryrefresh.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using namespace ImageFixtures;

namespace {

const QString kGroup = QStringLiteral("sync_group_1");

// Answers the choice of a named item by row, so that two equal names stay apart.
class RowPrompts : public ScriptedUserPrompts {
public:
    // Row returned as the answer, counted from 0; empty means that no item was chosen.
    std::optional<int> row;
    // Names of the last choice. It stays empty when no choice was asked for, which the cancel test
    // relies on.
    QStringList offered;
    std::optional<int> askNamedItem(QWidget *, const QString &, const QString &, const QStringList &names,
                                    int) override {
        offered = names;
        return row;
    }
};

// Builds a 200 x 150 px Crop with a real PNG picture, so its centre is at (100, 75). Positions in
// the tests below are worked out from this size.
ProjectImage crop(const QString &id, const QString &name, const QString &group = QString(),
                  const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(name);
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setImageData(encode(pattern(200, 150), "png"));
    layer.setImageFormat(QStringLiteral("png"));
    layer.setImageWidth(200);
    layer.setImageHeight(150);
    layer.setSynchronizationGroupId(group);
    // A layer with a group refers to "m", so a group built here needs its MASTER to have that id.
    // The MASTER made by showGroup refers to itself in the same way.
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : QStringLiteral("m"));
    layer.setSynchronizationTransform(transform);
    return layer;
}

// The CAD drawing of a Crop: same frame, no picture of its own, n VIAs of 0.8 mm copper on a row at y 75.
ProjectImage drawing(const QString &id, const ProjectImage &source, int viaCount) {
    // Starting from a copy hands over the size, group and synchronization transform of the source,
    // so the source must be complete before its drawing is made.
    ProjectImage layer = source;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    // This ties the drawing to its Crop, and the fit is expected to move or refuse both together.
    layer.setProcessingSourceLayerId(source.id());
    layer.setImageData(QByteArray());
    QList<CADVia> vias;
    for (int i = 0; i < viaCount; ++i) {
        CADVia via;
        via.id = QStringLiteral("v%1").arg(i);
        // Spreads the VIAs from x 10 to x 190 in whole pixels: three stand at 10, 100 and 190, two
        // at 10 and 190. The lower limit of 1 for the divisor keeps a single VIA at 10 instead of
        // dividing by zero.
        via.center = QPoint(10 + (180 * i) / std::max(1, viaCount - 1), 75);
        via.radius_px = 2.0;
        via.copper_diameter_mm = 0.8;
        vias.append(via);
    }
    layer.setVias(vias);
    return layer;
}

// Compares the whole caption, so arrows and step texts must be given exactly as shown on the
// button. Returns null when no button has that caption.
QAbstractButton *buttonWithText(const QWidget &dialog, const QString &text) {
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Everything the fit may change, to compare before and after.
struct Placement {
    QTransform transform;
    double rotation, scale, x, y;
    int anchor;
    // Compares member by member, with the doubles taken exactly: a cancel has to bring back the
    // very same values, not values close to them.
    bool operator==(const Placement &) const = default;
};
// The entries keep the order of the layers, so the same index in two lists means the same layer as
// long as none is added or moved.
QList<Placement> placements(const CADProject &project) {
    QList<Placement> result;
    for (const ProjectImage &l : project.layers())
        result.append({l.synchronizationTransform(), l.canvasFineRotationDegrees(), l.canvasFineScale(),
                       l.canvasFineTranslationX(), l.canvasFineTranslationY(), l.rotationPivotAnchor()});
    return result;
}

} // namespace

class TestAppPreciseFit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void secondOfTwoEqualNamesIsFittedAndRefreshed();
    void cancelRestoresEverything();
    void localFitBlocksAndRemembersTheStep();
    void turningTheMasterLevelsTheBoard();
    void refusals();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    CADProject &project() { return *context().project; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // The layers are put in place first, because the tree is built from them and the switch looks
    // up the active id among them.
    void show(const QList<ProjectImage> &layers, const QString &active) {
        project().layers() = layers;
        ProjectWorkspace::refreshProjectTree(context());
        QVERIFY(switchActiveLayerById(context(), active, true));
    }
    // A MASTER Crop "m" (calibrated: 100 px are 10 mm), two members named alike, and the drawing of the second.
    void showGroup() {
        ProjectImage master = crop("m", "Master", kGroup);
        master.setCalibrationStart(QPoint(0, 0));
        master.setCalibrationEnd(QPoint(100, 0));
        master.setCalibrationPixels(100.0);
        master.setCalibrationMillimeters(10.0);
        const ProjectImage first = crop("a", "Same", kGroup, QTransform::fromTranslate(3, 2));
        const ProjectImage second = crop("b", "Same", kGroup, QTransform::fromTranslate(-4, 1));
        // The MASTER has to be first, as the next line passes layers[0] as the source of the
        // calibration. The drawing is made from the finished second member and so starts with its
        // shift of (-4, 1).
        QList<ProjectImage> layers{master, first, second, drawing("d", second, 3)};
        propagateCalibrationInGroup(layers, &layers[0]);
        show(layers, "m");
        refreshViaGeometryAfterSync(project());
        ViaLinking::Link link;
        link.id = "link";
        link.synchronization_group_id = kGroup;
        link.master_layer_id = "d";
        // With three VIAs, "v1" is the middle one, at (100, 75).
        link.master_via_id = "v1";
        link.members = {ViaLinking::Member{"d", "v1"}};
        project().setViaLinks({link});
        // Repeated because the link was added after the first refresh; now the link takes part as
        // well.
        refreshViaGeometryAfterSync(project());
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    // The context holds only a pointer to this object, so it has to outlive the window. cleanup()
    // destroys the fixture after each test while this member stays.
    RowPrompts m_prompts;
};

void TestAppPreciseFit::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Layers are fitted in an open project.
    beginProjectSession(context(), QString());
    context().window->resize(1400, 900);
    context().window->show();
    context().canvas->resize(1028, 628);
    // The same object serves all tests, so a fresh value is assigned to drop the row, the names
    // and the dialog handler of the test before.
    m_prompts = RowPrompts();
    m_prompts.clearPrompts();
    context().prompts = &m_prompts;
}

void TestAppPreciseFit::secondOfTwoEqualNamesIsFittedAndRefreshed() {
    showGroup();
    // One member is overlaid beforehand, so the test can tell whether the fit keeps the overlays
    // that have nothing to do with it.
    context().session->overlaidLayerIds = {"a"};
    // Taken before the fit, as the radius in pixels changes with the scale of the layer.
    const double radiusBefore = project().findLayer("d")->vias().first().radius_px;
    // Row 1 is layer "b". Both members are called "Same", so a lookup by name could end at "a".
    m_prompts.row = 1;
    bool checked = false;
    // Runs while the fit waits for its dialog and returns the result that the dialog would have
    // given. Checks on the preview have to be made here, because it is gone afterwards.
    m_prompts.setDialogHandler([&](QDialog &dialog) {
        // While the dialog is open the fitted layer is shown by the preview, not by the overlay.
        checked = context().session->overlaidLayerIds == QSet<QString>{"a", "m"} &&
                  !context().canvas->overlayImage().isNull();
        // The field holds percent: 110 is a scale of 1.1.
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("fineAlignmentScale"))->setValue(110.0);
        buttonWithText(dialog, QStringLiteral("→"))->click();
        return int(QDialog::Accepted);
    });
    context().actions.fineCanvasAlignment->setEnabled(true);
    context().actions.fineCanvasAlignment->trigger();

    QCOMPARE(m_prompts.offered, QStringList({"Same", "Same"}));
    QVERIFY(checked);
    QVERIFY(context().canvas->overlayImage().isNull());
    // The second "Same" moved with its drawing: scaled by 1.1 about the mapped centre, then 1 px to the right.
    const QTransform expected = QTransform::fromTranslate(-4, 1) * QTransform::fromTranslate(-96, -76) *
                                QTransform::fromScale(1.1, 1.1) * QTransform::fromTranslate(97, 76);
    for (const char *id : {"b", "d"}) {
        const QTransform t = project().findLayer(id)->synchronizationTransform();
        // A mapped point is compared instead of the matrices, with room for rounding. The point
        // lies away from the centre, so a wrong scale shows as well as a wrong shift.
        QVERIFY(QLineF(t.map(QPointF(37, 91)), expected.map(QPointF(37, 91))).length() < 1e-9);
    }
    // The first layer of the same name must not move at all.
    QCOMPARE(project().findLayer("a")->synchronizationTransform(), QTransform::fromTranslate(3, 2));
    // The fitted layer joins the overlays on acceptance, next to "a" and the MASTER.
    QCOMPARE(context().session->overlaidLayerIds, QSet<QString>({"a", "m", "b"}));

    // Calibration, VIA geometry and link centres are what propagation and an explicit refresh give.
    CADProject expectedProject = project();
    propagateCalibrationInGroup(expectedProject.layers(), expectedProject.findLayer("m"));
    refreshViaGeometryAfterSync(expectedProject);
    const ProjectImage *d = project().findLayer("d");
    const ProjectImage *refreshed = expectedProject.findLayer("d");
    QCOMPARE(d->millimetersPerPixel(), refreshed->millimetersPerPixel());
    // At a scale of 1.1 each pixel of the drawing covers 1.1 times as many millimetres, so the
    // same 0.8 mm of copper takes 1.1 times fewer pixels.
    QVERIFY(std::abs(d->vias().first().radius_px - radiusBefore / 1.1) < 1e-9);
    for (int i = 0; i < d->vias().size(); ++i) {
        QCOMPARE(d->vias().at(i).radius_px, refreshed->vias().at(i).radius_px);
        QCOMPARE(d->vias().at(i).board_center_mm, refreshed->vias().at(i).board_center_mm);
    }
    // Checked on its own, because two empty centres would also compare equal below.
    QVERIFY(project().viaLinks().first().board_center_mm.has_value());
    QCOMPARE(project().viaLinks().first().board_center_mm, expectedProject.viaLinks().first().board_center_mm);
    QCOMPARE(status(), QStringLiteral("Precise fit accepted: 0.000°; scale 110.0000%; X=1.000 px; Y=0.000 px; "
                                      "point — Image centre. Save the project."));
}

void TestAppPreciseFit::cancelRestoresEverything() {
    showGroup();
    ProjectImage *b = project().findLayer("b");
    // Rotation and anchor start away from their defaults, so a cancel that merely cleared them
    // would be noticed.
    b->setCanvasFineRotationDegrees(0.75);
    b->setRotationPivotAnchor(3);
    // "y" is the id of no layer here. It must still be there at the end, which shows that the set
    // is put back as it was and not rebuilt from the layers.
    context().session->overlaidLayerIds = {"y", "b"};
    // Started on the member: its MASTER becomes the active layer, and the member is fitted without a choice.
    QVERIFY(switchActiveLayerById(context(), "b", true));
    const QList<Placement> before = placements(project());
    bool previewed = false;
    m_prompts.setDialogHandler([&](QDialog &dialog) {
        // The clicks add up to 1 + 0.1 - 0.01 = 1.09 degrees on top of the stored 0.75.
        for (const char *text : {"+1°", "+0.1°", "-0.01°"})
            buttonWithText(dialog, QString::fromUtf8(text))->click();
        buttonWithText(dialog, QStringLiteral("↗"))->click();
        // Proves that the dialog really changed the layers while it was open; otherwise the
        // comparison after the cancel would show nothing.
        previewed = !(placements(project()) == before);
        return int(QDialog::Rejected);
    });
    // Taken right before the fit, since a cancelled one must not count as a change of the project.
    const quint64 changes = context().session->changeCount;
    preciseFitLayer(context());
    QCOMPARE(m_prompts.prompts().last().title, QStringLiteral("Точный поворот относительно точки"));
    QVERIFY(m_prompts.offered.isEmpty());
    QVERIFY(previewed);
    // The switch to the MASTER is not undone by the cancel; only placements and overlays are.
    QCOMPARE(context().activeImageId(), QStringLiteral("m"));
    QVERIFY(placements(project()) == before);
    QCOMPARE(context().session->overlaidLayerIds, QSet<QString>({"y", "b"}));
    QVERIFY(context().canvas->overlayImage().isNull());
    QCOMPARE(context().session->changeCount, changes);
}

void TestAppPreciseFit::localFitBlocksAndRemembersTheStep() {
    // An unsynchronized Crop with a drawing of 40 VIAs, the last one 10 px from the right edge.
    ProjectImage photo = crop("c", "Photo");
    photo.setCanvasFineTranslationX(1.0);
    show({photo, drawing("d", photo, 40)}, "c");
    // Set by hand because the test calls the function directly. It is cleared again after the
    // call, and the action used further down still opens a dialog with the offset and step fields.
    context().preciseFitScaleAndOffset = true;
    QString heading;
    bool blocked = false;
    QString blockedText;
    m_prompts.setDialogHandler([&](QDialog &dialog) {
        heading = dialog.findChild<QLabel *>(QStringLiteral("fineAlignmentHeading"))->text();
        auto *x = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("fineAlignmentOffsetX"));
        auto *accept = qobject_cast<QPushButton *>(buttonWithText(dialog, QStringLiteral("Принять")));
        // With its 2 px radius the last VIA would reach 190 + 9 + 2 = 201, beyond the width of
        // 200. The one before it stands at 185 and reaches only 196, so exactly one object is
        // reported.
        x->setValue(9.0);
        blocked = !accept->isEnabled();
        blockedText = dialog.findChild<QLabel *>(QStringLiteral("fineAlignmentCheck"))->text();
        x->setValue(2.0);
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("fineAlignmentPixelStep"))->setValue(0.5);
        // The diagonal arrow moves both axes by the step: X goes from 2.0 to 2.5 and Y from 0 to
        // 0.5. The 1.0 stored before is not added, as the field holds the whole offset.
        buttonWithText(dialog, QStringLiteral("↘"))->click();
        // The handler's result bypasses the button, so a button still off is turned into a
        // rejection; the stored offsets below would then not match.
        return accept->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    preciseFitLayer(context());
    context().preciseFitScaleAndOffset = false;

    QCOMPARE(heading, QStringLiteral("Fitted layer: <b>Photo</b><br>Mode: local precise fit"));
    QVERIFY(blocked);
    QCOMPARE(blockedText, QStringLiteral("Blocked: 1 of 40 CAD objects leave the canvas bounds."));
    for (const char *id : {"c", "d"}) {
        QCOMPARE(project().findLayer(id)->canvasFineTranslationX(), 2.5);
        QCOMPARE(project().findLayer(id)->canvasFineTranslationY(), 0.5);
    }
    // A local fit is kept in the canvas values of the layer and leaves the synchronization
    // transform alone.
    QVERIFY(project().findLayer("c")->synchronizationTransform().isIdentity());
    QCOMPARE(context().rememberedShiftStep, 0.5);

    // The next fit of the run offers the step again and starts from the stored values.
    double offered = 0.0;
    double startX = 0.0;
    m_prompts.setDialogHandler([&](QDialog &dialog) {
        offered = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("fineAlignmentPixelStep"))->value();
        startX = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("fineAlignmentOffsetX"))->value();
        // Rejected, as this run only reads what the dialog starts with.
        return int(QDialog::Rejected);
    });
    context().actions.fineCanvasAlignment->setEnabled(true);
    context().actions.fineCanvasAlignment->trigger();
    QCOMPARE(offered, 0.5);
    QCOMPARE(startX, 2.5);
}

void TestAppPreciseFit::turningTheMasterLevelsTheBoard() {
    // Started on the MASTER, the turn offers the MASTER itself last: turned in local mode, it levels the board frame
    // while every member keeps its synchronization to it.
    showGroup();
    const QList<Placement> before = placements(project());
    // Row 2 is the entry after the two members, the MASTER itself.
    m_prompts.row = 2;
    QString heading;
    m_prompts.setDialogHandler([&](QDialog &dialog) {
        heading = dialog.findChild<QLabel *>(QStringLiteral("fineAlignmentHeading"))->text();
        for (const char *text : {"+1°", "+0.1°"})
            buttonWithText(dialog, QString::fromUtf8(text))->click();
        return int(QDialog::Accepted);
    });
    preciseFitLayer(context());
    QCOMPARE(m_prompts.offered, QStringList({"Same", "Same", "Master — level the whole board (MASTER)"}));
    QCOMPARE(heading, QStringLiteral("Fitted layer: <b>Master</b><br>Mode: local precise fit"));
    // The clicks give 1 + 0.1 degrees; the tolerance covers the rounding of that sum.
    QVERIFY(std::abs(project().findLayer("m")->canvasFineRotationDegrees() - 1.1) < 1e-12);
    const QList<Placement> after = placements(project());
    // Every layer except the MASTER must be exactly as before, the drawing included. The id is
    // passed along so that a failure names the layer.
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (project().layers().at(i).id() == QLatin1String("m"))
            continue;
        QVERIFY2(after.at(i) == before.at(i), qPrintable(project().layers().at(i).id()));
    }
    // The member drawn on the second Crop now sees the board turned by the same angle.
    QVERIFY(std::abs(layerLevellingDegrees(project().layers(), *project().findLayer("d")) - 1.1) < 1e-9);

    // The canvas fit (scale and shift) does not offer it.
    m_prompts.offered.clear();
    // No row is chosen this time, since only the list of names matters.
    m_prompts.row = std::nullopt;
    context().preciseFitScaleAndOffset = true;
    preciseFitLayer(context());
    context().preciseFitScaleAndOffset = false;
    QCOMPARE(m_prompts.offered, QStringList({"Same", "Same"}));
}

void TestAppPreciseFit::refusals() {
    ProjectImage photo = crop("c", "Photo");
    ProjectImage cad = drawing("d", photo, 2);
    // The angle brackets check that the message carries the name unchanged.
    cad.setName("Top <copper>");
    // Only the drawing is locked. The fit is started on its free Crop and must still refuse,
    // because the two would otherwise come apart.
    cad.setLocked(true);
    show({photo, cad}, "c");
    const QList<Placement> before = placements(project());
    preciseFitLayer(context());
    // A single prompt means that the message came and no fit dialog followed.
    QCOMPARE(m_prompts.prompts().size(), 1);
    QCOMPARE(m_prompts.prompts().last().title, QStringLiteral("Точная подгонка"));
    QCOMPARE(m_prompts.prompts().last().text,
             QStringLiteral("Связанный CAD-слой «Top <copper>» заблокирован. Снимите блокировку, чтобы изображение и "
                            "CAD-объекты вращались вместе."));

    // Now the locked layer is the active one, which has a message of its own.
    QVERIFY(switchActiveLayerById(context(), "d", true));
    preciseFitLayer(context());
    QCOMPARE(m_prompts.prompts().last().text,
             QStringLiteral("Выбранный слой заблокирован. Сначала снимите блокировку."));

    // The active image no longer counts as a layer, so the request to choose one comes instead of
    // the message about the lock, although the locked drawing was active last.
    context().session->activeImageIsLayer = false;
    preciseFitLayer(context());
    QCOMPARE(m_prompts.prompts().last().text, QStringLiteral("Сначала выберите Working copy, Crop или CAD-слой."));
    // Three attempts and three prompts: none of them went on to a dialog.
    QCOMPARE(m_prompts.prompts().size(), 3);
    QVERIFY(placements(project()) == before);
}

QTEST_MAIN(TestAppPreciseFit)
#include "test_app_precisefit.moc"
