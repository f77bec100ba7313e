/*
 * Runs layer synchronization in a real window, from the dialog and the clicked point pairs to the
 * preview and the written group, and then the commands that change, leave or show a group. init()
 * opens an empty session, show() fills it with layers, and the dialog's answer has to be set
 * before the command is called. A fit waits in the session's pendingSynchronization until it is
 * accepted; only then do the project's layers carry it. The pictures and points are made so that
 * the right answer is known beforehand.
 */
#include "../images/imagefixtures.h"
#include "mainwindowfixture.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "projectfile.h"
#include "projectworkspace.h"
#include "synchronizationcommands.h"
#include "technologicallayers.h"
#include "viageometryrefresh.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace ImageFixtures;

namespace {

// The board outline proposal that follows a first synchronization is a dialog of its own: declined.
void declineNextModalDialog(QObject *context) {
    // While no dialog is modal, the zero timer queues itself again, so this can be called before
    // the action that opens the dialog; that dialog's own event loop then runs the timer. It stops
    // after rejecting one dialog. Once the context object is destroyed, a pending timer no longer
    // fires.
    QTimer::singleShot(0, context, [context] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        else
            declineNextModalDialog(context);
    });
}

// Clicked in this order, each pairing with the point of the same index from shifted(). The shifted
// points still lie inside the 200 x 150 picture: x runs from 18 to 148 and y from 32 to 127.
const QList<QPoint> kReferencePoints = {QPoint(30, 25), QPoint(160, 30), QPoint(150, 120), QPoint(40, 110)};
const QPoint kShift(-12, 7); // aligned point = reference point + shift

// Without a group the layer is unsynchronized, and a given reference is ignored. With a group but
// no reference the layer is its own reference, which makes it the MASTER: crop("m", g) is the
// MASTER and crop("b", g, "m") a member that follows it.
ProjectImage crop(const QString &id, const QString &group = QString(), const QString &reference = QString()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setImageData(encode(pattern(200, 150), "png"));
    layer.setImageFormat(QStringLiteral("png"));
    layer.setImageWidth(200);
    layer.setImageHeight(150);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : (reference.isEmpty() ? id : reference));
    return layer;
}

QList<QPoint> shifted(const QList<QPoint> &points) {
    QList<QPoint> result;
    for (const QPoint &point : points)
        result.append(point + kShift);
    return result;
}

} // namespace

// init() builds a new fixture for every test, so groups, overlaid layers and a pending fit do not
// carry over from one test to the next.
class TestAppSynchronization : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void pointSynchronizationEndToEnd();
    void rejectedFit();
    void acceptAfterTheAlignedLayerWasDeleted();
    void cadReferenceTakesTheCropIntoItsGroup();
    void commandRefusesWithoutLayers();
    void okNeedsALayerToAlign();
    void masterAndRemovalRefreshVias();
    void removalSurvivesThePassAndReopening();
    void overlayMenus();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    CADProject &project() { return *context().project; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // The bar has to exist before any preview: rejectedFit() asks it whether it is visible
    // although no preview was shown.
    QWidget *previewBar() {
        return context().cadWorkspace->findChild<QWidget *>(QStringLiteral("synchronizationPreviewBar"));
    }
    // Replaces the whole layer list, so pointers into the earlier one must not be used afterwards.
    // The tests reach the stored layers through findLayer(), because changing the local variables
    // has no effect once they are passed here.
    void show(const QList<ProjectImage> &layers, const QString &active) {
        project().layers() = layers;
        ProjectWorkspace::refreshProjectTree(context());
        QVERIFY(switchActiveLayerById(context(), active, true));
    }
    // Answers the dialog with the two layers and the count; accepted.
    void answerDialog(const QString &reference, const QString &aligned, int count) {
        // The arguments are captured by value, because the handler runs later, when the command
        // opens its dialog and this call has long returned.
        prompts().setDialogHandler([reference, aligned, count](QDialog &dialog) {
            auto *referenceBox = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationReference"));
            auto *alignedBox = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationAligned"));
            // The reference is set first, because the choices in the other box depend on it.
            referenceBox->setCurrentIndex(referenceBox->findData(reference));
            alignedBox->setCurrentIndex(alignedBox->findData(aligned));
            dialog.findChild<QSpinBox *>()->setValue(count);
            // The dialog is not executed: its fields are filled and Accepted is returned, after
            // which the command reads them.
            return int(QDialog::Accepted);
        });
    }
    void clickPoints(const QList<QPoint> &points) {
        for (const QPoint &point : points) {
            // The points are image pixels. The view transform is read again for each of them,
            // since a click can make another layer active and change the view.
            const QPoint at = context().canvas->viewTransform().map(QPointF(point)).toPoint();
            QTest::mouseClick(context().canvas, Qt::LeftButton, {}, at);
        }
    }
    // Ends with the preview open. The command moves on by itself: the fourth click on the
    // reference makes the aligned layer active, and the fourth click there starts the fit. The
    // count of 4 must equal the number of reference points, or the change would come at the wrong
    // click.
    void runToPreview(const QString &reference, const QString &aligned) {
        answerDialog(reference, aligned, 4);
        synchronizeLayersByPoints(context());
        QCOMPARE(context().activeImageId(), reference);
        clickPoints(kReferencePoints);
        QCOMPARE(context().activeImageId(), aligned);
        clickPoints(shifted(kReferencePoints));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppSynchronization::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Layers are synchronized in an open project.
    beginProjectSession(context(), QString());
    // The window is shown so that the canvas takes real mouse clicks. The canvas gets its size
    // last, because laying out the shown window could replace an earlier one.
    context().window->resize(1400, 900);
    context().window->show();
    context().canvas->resize(1028, 628);
}

void TestAppSynchronization::pointSynchronizationEndToEnd() {
    // Groups 1 and 2 are in use: the new group is the third.
    show({crop("x1", "sync_group_1"), crop("x2", "sync_group_2"), crop("a"), crop("b")}, "a");
    runToPreview("a", "b");
    QVERIFY(previewBar()->isVisible());
    // The four pairs differ by exactly kShift, so one transform fits them all: 4 matched, none
    // rejected, no remaining error.
    QCOMPARE(previewBar()->findChild<QLabel *>()->text(),
             QStringLiteral("Synchronization preview — matched 4/4, rejected 0, RMS 0.00 px"));
    QCOMPARE(context().activeImageId(), QStringLiteral("a"));
    QVERIFY(!context().canvas->synchronizedOverlay().isNull());
    QVERIFY(!project().findLayer("b")->hasSynchronizationGroup()); // nothing written before Accept

    const quint64 changes = context().session->changeCount;
    const qsizetype prompted = prompts().prompts().size();
    // Queued before the click, because the proposal runs its own event loop inside it and the
    // click would not return by itself.
    declineNextModalDialog(this);
    // Index 0 is the button that accepts; a button added in front of it would change what this
    // test presses.
    previewBar()->findChildren<QPushButton *>().at(0)->click();
    QVERIFY(!previewBar()->isVisible());
    // Accept applies once: a second apply would find the pending fit gone and say so.
    QCOMPARE(prompts().prompts().size(), prompted);
    const ProjectImage *a = project().findLayer("a");
    const ProjectImage *b = project().findLayer("b");
    QCOMPARE(a->synchronizationGroupId(), QStringLiteral("sync_group_3"));
    QCOMPARE(a->synchronizationReferenceLayerId(), QStringLiteral("a"));
    QVERIFY(a->synchronizationTransform().isIdentity());
    QCOMPARE(b->synchronizationGroupId(), QStringLiteral("sync_group_3"));
    QCOMPARE(b->synchronizationReferenceLayerId(), QStringLiteral("a"));
    // The transform leads from the aligned layer to the reference: (150, 120) + (-12, 7) = (138,
    // 127) in b maps back to (150, 120) in a.
    QCOMPARE(b->synchronizationTransform().map(QPointF(kReferencePoints[2] + kShift)), QPointF(kReferencePoints[2]));
    // The status line now tells of the declined board outline that a first synchronization proposes.
    QVERIFY(context().session->changeCount > changes);
    QVERIFY(!context().session->pendingSynchronization.pending);

    // The members overlay each other when chosen.
    context().session->overlaidLayerIds.insert("b");
    // The set was changed directly and not through a menu, so the overlay is composed by hand. Its
    // picture may arrive later, hence the waiting check.
    composeSynchronizedOverlay(context());
    QTRY_VERIFY(!context().canvas->synchronizedOverlay().isNull());
}

void TestAppSynchronization::rejectedFit() {
    show({crop("a"), crop("b")}, "a");
    answerDialog("a", "b", 4);
    synchronizeLayersByPoints(context());
    clickPoints(kReferencePoints);
    // Crossed pairs: no transform agrees with more than two of them.
    clickPoints({QPoint(20, 20), QPoint(20, 120), QPoint(180, 20), QPoint(100, 140)});
    // A rejected fit leaves nothing behind: the bar stays hidden, no fit is pending and neither
    // layer has been given a group.
    QVERIFY(!previewBar()->isVisible());
    QCOMPARE(prompts().prompts().last().title, QStringLiteral("Synchronization rejected"));
    QVERIFY(prompts().prompts().last().text.startsWith(QStringLiteral("Only ")));
    QVERIFY(!context().session->pendingSynchronization.pending);
    QVERIFY(!project().findLayer("a")->hasSynchronizationGroup());
}

void TestAppSynchronization::acceptAfterTheAlignedLayerWasDeleted() {
    show({crop("a"), crop("b")}, "a");
    runToPreview("a", "b");
    QVERIFY(previewBar()->isVisible());
    // b is the last layer, so this takes away the aligned layer while its fit is still pending.
    project().layers().removeLast();
    applySynchronization(context());
    QCOMPARE(prompts().prompts().last().text, QStringLiteral("One of the selected layers is no longer available."));
    QVERIFY(!previewBar()->isVisible());
    // The failed accept has to drop the fit as well; otherwise the session would keep one that
    // refers to a layer that is gone.
    QVERIFY(!context().session->pendingSynchronization.pending);
    QVERIFY(!project().findLayer("a")->hasSynchronizationGroup());
}

void TestAppSynchronization::cadReferenceTakesTheCropIntoItsGroup() {
    const QString g = QStringLiteral("sync_group_1");
    ProjectImage master = crop("m", g);
    master.setSynchronizationPoints({QPoint(1, 1), QPoint(2, 2)});
    master.setSynchronizationPointCount(2);
    // Copied after the points are set, so the drawing shares the group, the reference m and both
    // points; only its id, name, kind and source differ.
    ProjectImage drawing = master;
    drawing.setId("c");
    drawing.setName("c");
    drawing.setLayerKind(QStringLiteral("CAD"));
    drawing.setProcessingSourceLayerId("m");
    show({master, drawing, crop("n")}, "c");
    runToPreview("c", "n");
    QVERIFY(previewBar()->isVisible());
    previewBar()->findChildren<QPushButton *>().at(0)->click();
    const ProjectImage *n = project().findLayer("n");
    QCOMPARE(n->synchronizationGroupId(), g);
    // The points were clicked on the drawing c, but n gets the reference of the group, which is m,
    // so the group keeps a single MASTER.
    QCOMPARE(n->synchronizationReferenceLayerId(), QStringLiteral("m"));
    const ProjectImage *c = project().findLayer("c");
    // Four new points were clicked on c, yet its two earlier points remain.
    QCOMPARE(c->synchronizationPointCount(), 2);
    QCOMPARE(c->synchronizationPoints(), (QList<QPoint>{QPoint(1, 1), QPoint(2, 2)}));
}

void TestAppSynchronization::commandRefusesWithoutLayers() {
    // A single Crop has no partner, so the command answers with a message and starts nothing.
    show({crop("a")}, "a");
    synchronizeLayersByPoints(context());
    QCOMPARE(prompts().prompts().last().kind, QStringLiteral("information"));
    QVERIFY(prompts().prompts().last().text.startsWith(QStringLiteral("Create a new Crop photo")));
    QVERIFY(!context().session->pendingSynchronization.pending);
}

void TestAppSynchronization::okNeedsALayerToAlign() {
    // One Crop and a synchronized CAD layer: with the Crop as reference nothing is left to align.
    const QString g = QStringLiteral("sync_group_1");
    ProjectImage drawing = crop("c", g, "m");
    drawing.setLayerKind(QStringLiteral("CAD"));
    show({crop("m", g), drawing}, "c");
    QStringList referenceTexts;
    QString proposed;
    int alignedCount = -1;
    // This flag and the count above start at failing values, so the test cannot pass if the
    // handler never ran.
    bool accepted = true;
    // Capturing by reference is enough here, because the command runs the handler and returns
    // while these locals still exist.
    prompts().setDialogHandler([&](QDialog &dialog) {
        auto *referenceBox = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationReference"));
        auto *alignedBox = dialog.findChild<QComboBox *>(QStringLiteral("synchronizationAligned"));
        for (int i = 0; i < referenceBox->count(); ++i)
            referenceTexts.append(referenceBox->itemText(i));
        proposed = referenceBox->currentData().toString() + "/" + alignedBox->currentData().toString();
        // Choosing the Crop as reference leaves only the CAD layer, which is not offered for
        // alignment, so the other box must become empty.
        referenceBox->setCurrentIndex(referenceBox->findData(QStringLiteral("m")));
        alignedCount = alignedBox->count();
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // The result stays Rejected unless the dialog let OK through. The handler then returns
        // Rejected itself, so the command stops in either case.
        accepted = dialog.result() == QDialog::Accepted;
        return int(QDialog::Rejected);
    });
    synchronizeLayersByPoints(context());
    QCOMPARE(referenceTexts, (QStringList{"m", "c [CAD reference]"}));
    QCOMPARE(proposed, QStringLiteral("c/m")); // the active CAD layer is the reference
    QCOMPARE(alignedCount, 0);
    QVERIFY(!accepted);
    QVERIFY(!context().session->pendingSynchronization.pending);
}

void TestAppSynchronization::masterAndRemovalRefreshVias() {
    const QString g = QStringLiteral("sync_group_1");
    ProjectImage master = crop("m", g);
    ProjectImage member = crop("b", g, "m");
    // b lies 10 pixels off the MASTER m. Becoming the MASTER itself has to bring this back to the
    // identity.
    member.setSynchronizationTransform(QTransform::fromTranslate(10, 0));
    member.setDirectionalCalibration(0.05, QTransform());
    CADVia via;
    via.id = "v";
    via.center = QPoint(50, 50);
    // Does not match 0.8 mm of copper at this layer's scale, so a refresh shows up as a changed
    // number.
    via.radius_px = 3.0;
    via.copper_diameter_mm = 0.8;
    via.board_center_mm = QPointF(0, 0);
    member.setVias({via});
    show({master, member, crop("other")}, "b");
    // The link has one member, the VIA on b, and its board centre is not set here; the command has
    // to fill it in.
    ViaLinking::Link link;
    link.id = "link";
    link.synchronization_group_id = g;
    link.master_layer_id = "b";
    link.master_via_id = "v";
    link.members = {ViaLinking::Member{"b", "v"}};
    project().setViaLinks({link});

    // Works on the active layer, which show() has set to b.
    assignMasterLayer(context());
    const ProjectImage *b = project().findLayer("b");
    QVERIFY(b->synchronizationTransform().isIdentity());
    QCOMPARE(b->synchronizationReferenceLayerId(), QStringLiteral("b"));
    QCOMPARE(project().findLayer("m")->synchronizationReferenceLayerId(), QStringLiteral("b"));
    // The VIA geometry is what an explicit refresh gives.
    CADProject refreshed = project();
    // Run on a copy: if the command has already refreshed the geometry, a second refresh changes
    // nothing and the values below agree.
    refreshViaGeometryAfterSync(refreshed);
    QCOMPARE(b->vias().first().radius_px, refreshed.findLayer("b")->vias().first().radius_px);
    // 0.8 mm at 0.05 mm per pixel is 16 pixels across, so the radius goes from 3 to 8.
    QCOMPARE(b->vias().first().radius_px, 8.0);
    QCOMPARE(b->vias().first().board_center_mm, refreshed.findLayer("b")->vias().first().board_center_mm);
    QVERIFY(project().viaLinks().first().board_center_mm.has_value());
    QCOMPARE(project().viaLinks().first().board_center_mm, refreshed.viaLinks().first().board_center_mm);
    QCOMPARE(status(), QStringLiteral("MASTER layer assigned: b. Save the project."));

    // b is now the MASTER of a group of two: it may not leave; m may, and the group dissolves.
    removeFromSynchronizationGroup(context());
    QCOMPARE(prompts().prompts().last().text,
             QStringLiteral("The fixed reference cannot be removed while other layers belong to its group."));
    QVERIFY(switchActiveLayerById(context(), "m", true));
    // Marked as overlaid beforehand, so that the check below can show that leaving the group also
    // clears the mark.
    context().session->overlaidLayerIds.insert("m");
    removeFromSynchronizationGroup(context());
    QVERIFY(!project().findLayer("m")->hasSynchronizationGroup());
    // b would be the only layer left, and a group of one is not kept.
    QVERIFY(!project().findLayer("b")->hasSynchronizationGroup());
    QVERIFY(!context().session->overlaidLayerIds.contains("m"));
    QCOMPARE(status(), QStringLiteral("Layer removed from the synchronization group."));
}

void TestAppSynchronization::removalSurvivesThePassAndReopening() {
    const QString g = QStringLiteral("sync_group_1");
    // Both CAD layers are members of the group, but only this one has the Crop m as its source.
    // That decides which of them may leave.
    ProjectImage follower = crop("f", g, "m");
    follower.setLayerKind(QStringLiteral("CAD"));
    follower.setProcessingSourceLayerId("m");
    ProjectImage free = crop("c", g, "m");
    free.setLayerKind(QStringLiteral("CAD"));
    free.setSynchronizationTransform(QTransform::fromTranslate(3, 4));
    show({crop("m", g), follower, free, crop("x")}, "f");

    // A CAD layer drawn on a synchronized Crop follows it: taking it out alone would be undone.
    removeFromSynchronizationGroup(context());
    QCOMPARE(prompts().prompts().last().kind, QStringLiteral("information"));
    QVERIFY(prompts().prompts().last().text.contains(QStringLiteral("m")));
    QVERIFY(project().findLayer("f")->hasSynchronizationGroup());

    QVERIFY(switchActiveLayerById(context(), "c", true));
    removeFromSynchronizationGroup(context());
    QVERIFY(!project().findLayer("c")->hasSynchronizationGroup());
    const QString path = m_fixture->dir.filePath(QStringLiteral("removal.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, project(), &error), qPrintable(error));
    CADProject reopened;
    QVERIFY2(readProjectFile(path, &reopened, &error), qPrintable(error));
    // The pass that brings drawings into line with their Crops is run on the reopened layers. It
    // must not draw c back into the group, while f, drawn on m, stays in it.
    synchronizeTechnologicalLayers(reopened.layers());
    QVERIFY(!reopened.findLayer("c")->hasSynchronizationGroup());
    QVERIFY(reopened.findLayer("c")->synchronizationTransform().isIdentity());
    QCOMPARE(reopened.findLayer("f")->synchronizationGroupId(), g);
}

void TestAppSynchronization::overlayMenus() {
    const QString g = QStringLiteral("sync_group_1");
    ProjectImage drawing = crop("c", g, "m");
    drawing.setLayerKind(QStringLiteral("CAD"));
    drawing.setProcessingSourceLayerId("m");
    // A copy of the drawing, so it shares group and source. The tags in its name have to appear in
    // the menu as typed.
    ProjectImage other = drawing;
    other.setId("d");
    other.setName("d <b>bold</b>");
    show({crop("m", g), crop("n", g, "m"), drawing, other}, "c");
    QMenu menu;
    fillSynchronizedLayersMenu(context(), &menu);
    // The Crop n is in the same group, yet with the CAD layer c active this menu holds nothing but
    // a disabled note.
    QCOMPARE(menuEntries(&menu), QStringList{"No synchronized layers for the active layer"});
    QVERIFY(!menu.actions().first()->isEnabled());

    // The same menu object is filled again; the two entries compared next show that the old note
    // was removed.
    fillSynchronizedCadLayersMenu(context(), &menu);
    QCOMPARE(menuEntries(&menu), (QStringList{"c", "d <b>bold</b>"}));
    // The active layer is listed as checked but disabled, so it cannot be switched off in its own
    // view.
    QVERIFY(!menu.actions().at(0)->isEnabled());
    QVERIFY(menu.actions().at(0)->isChecked());
    QVERIFY(!menu.actions().at(1)->isChecked());
    // Changing the check mark acts like a click on the entry: the session's set takes up d at
    // once, while the overlay picture may come later.
    menu.actions().at(1)->setChecked(true);
    QVERIFY(context().session->overlaidLayerIds.contains("d"));
    QTRY_VERIFY(!context().canvas->synchronizedOverlay().isNull());
    // The choice outlives a switch within the group.
    QVERIFY(switchActiveLayerById(context(), "d", true));
    QVERIFY(context().session->overlaidLayerIds.contains("d"));
    QVERIFY(switchActiveLayerById(context(), "c", true));
    // Filled again so that the entries belong to c once more. Entry 1 has to come up checked,
    // because unchecking an unchecked entry would signal nothing and d would stay in the set.
    fillSynchronizedCadLayersMenu(context(), &menu);
    menu.actions().at(1)->setChecked(false);
    QVERIFY(!context().session->overlaidLayerIds.contains("d"));
}

QTEST_MAIN(TestAppSynchronization)
#include "test_app_synchronization.moc"
