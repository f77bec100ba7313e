/*
 * Deletes photos' working layers through deleteLayer and checks what is asked, what is removed and
 * what becomes active. Small projects are built in memory, opened by show(), and compared with the
 * project, session and canvas afterwards. Answers and dialog handlers have to be queued after
 * show(), which clears the prompts, and before deleteLayer, which asks its questions during the
 * call. Where nothing may change, the project is written out before and after and the bytes are
 * compared. The group of three layers made by groupOfThree() is the common start for the tests
 * about handing over or dissolving a synchronization group.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "deletelayercommand.h"
#include "projectfile.h"
#include "projectworkspace.h"
#include "viageometryrefresh.h"
#include "vialinks.h"

#include <QComboBox>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

using namespace ProjectFileFixtures;

// Lets a whole project be a column of a data table and be read back with QFETCH.
Q_DECLARE_METATYPE(CADProject)

namespace {

const QString kGroup = QStringLiteral("sync_group_1");

ProjectImage crop(const QString &id) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CROP"));
    // The picture really has the 64 x 48 pixels stated below, the size that cadLayer() uses too.
    layer.setImageData(pngBytes(Qt::darkCyan, QSize(64, 48)));
    layer.setImageFormat(QStringLiteral("png"));
    layer.setImageWidth(64);
    layer.setImageHeight(48);
    return layer;
}

// A CAD layer over the Crop "c", in the group when a reference is given.
ProjectImage cadLayer(const QString &id, const QString &name, const QString &reference = QString(),
                      const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(name);
    layer.setLayerKind(QStringLiteral("CAD"));
    // The background is fixed to "c", which is why the projects with CAD layers also contain
    // crop("c"), and why that Crop counts as in use.
    layer.setProcessingSourceLayerId(QStringLiteral("c"));
    layer.setImageWidth(64);
    layer.setImageHeight(48);
    // Without a reference the layer stays ungrouped and the transform argument is ignored. A layer
    // that names itself as reference is the MASTER, as "m" does in groupOfThree().
    if (!reference.isEmpty()) {
        layer.setSynchronizationGroupId(kGroup);
        layer.setSynchronizationReferenceLayerId(reference);
        layer.setSynchronizationTransform(transform);
        // Not zero, so that masterOfTwoDissolvesTheGroup() can see both counts being reset.
        layer.setSynchronizationPointCount(4);
        layer.setSynchronizationInlierCount(4);
    }
    return layer;
}

// A line of 40 pixels stands for 10 mm, which makes 4 pixels per millimetre.
void calibrate(ProjectImage &layer) {
    layer.setCalibrationStart(QPoint(0, 0));
    layer.setCalibrationEnd(QPoint(40, 0));
    layer.setCalibrationPixels(40.0);
    layer.setCalibrationMillimeters(10.0);
}

CADVia linkedVia(const QString &id, const QPoint &center, const QString &linkId) {
    CADVia via;
    via.id = id;
    via.center = center;
    via.radius_px = 4.0;
    via.drill_diameter_mm = 0.3;
    // Has to equal the id of a link whose members name this VIA and its layer; the link is the
    // other half of the connection.
    via.inter_layer_link_id = linkId;
    // Only a starting value: groupOfThree() refreshes the geometry after the links are set.
    via.board_center_mm = QPointF(0.0, 0.0);
    return via;
}

ComponentLibrary::ComponentInstance instanceOn(const QString &id, const QString &layerId) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = id.toUpper();
    instance.layer_id = layerId;
    instance.board_side = ComponentLibrary::BoardSide::TOP;
    return instance;
}

// A group of three CAD layers over one Crop: "m" is the MASTER, "r" and "x" are aligned to it. A VIA seen on "r"
// and "x" is linked with its MASTER VIA on "r", with board centres as the group places them now.
CADProject groupOfThree(const QTransform &rTransform = QTransform().rotate(90).translate(10, 5)) {
    CADProject project;
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkBlue)};
    // The name contains markup and an ampersand, so a dialog that escaped or altered it would be
    // noticed in the offered names.
    ProjectImage r = cadLayer(QStringLiteral("r"), QStringLiteral("<b>R</b> & co"), QStringLiteral("m"), rTransform);
    calibrate(r);
    r.setVias({linkedVia(QStringLiteral("v1"), QPoint(40, 30), QStringLiteral("L1"))});
    // The shift by (3, 4) takes v2 from (37, 26) to (40, 30) in the frame of "m".
    ProjectImage x =
        cadLayer(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("m"), QTransform::fromTranslate(3, 4));
    x.setVias({linkedVia(QStringLiteral("v2"), QPoint(37, 26), QStringLiteral("L1"))});
    // The order matters to the tests: "m" is replaced through index 1, "x" is dropped with
    // removeLast(), and "c" would be the first layer left after "m" is deleted.
    project.layers() = {crop(QStringLiteral("c")), cadLayer(QStringLiteral("m"), QStringLiteral("M"), "m"), r, x};
    ViaLinking::Link link;
    link.id = QStringLiteral("L1");
    link.synchronization_group_id = kGroup;
    // The master of the link is "r", not the group's MASTER "m": the two roles are independent,
    // and "m" carries no VIA here.
    link.master_layer_id = QStringLiteral("r");
    link.master_via_id = QStringLiteral("v1");
    link.finished_drill_diameter_mm = 0.3;
    link.members = {{QStringLiteral("r"), QStringLiteral("v1")}, {QStringLiteral("x"), QStringLiteral("v2")}};
    // The links are stored first, because the refresh works on the project and its links together.
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), {link}));
    refreshViaGeometryAfterSync(project);
    return project;
}

// Answers the replacement dialog with the layer of this id and keeps what it offered.
std::function<int(QDialog &)> chooseReference(const QString &id, QStringList *offered = nullptr) {
    // The id is captured by value, but offered is a plain pointer: the list must live until the
    // dialog has been answered.
    return [id, offered](QDialog &dialog) {
        auto *choice = dialog.findChild<QComboBox *>(QStringLiteral("replacementReferenceLayer"));
        // A dialog without this combo box is rejected, so the handler cannot confirm a different
        // question by accident.
        if (!choice)
            return int(QDialog::Rejected);
        if (offered) {
            for (int i = 0; i < choice->count(); ++i)
                offered->append(choice->itemText(i));
        }
        // An id that was not offered gives index -1, which clears the selection; the dialog is
        // accepted all the same.
        choice->setCurrentIndex(choice->findData(id));
        return int(QDialog::Accepted);
    };
}

} // namespace

// Slots with a matching _data function run once per row, and init() builds a new window before
// each row, so no prompts or session state carry over.
class TestAppDeleteLayer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void refusals_data();
    void refusals();
    void nothingChangesBeforeTheLastAnswer_data();
    void nothingChangesBeforeTheLastAnswer();
    void placedComponentsGoWithTheLayer_data();
    void placedComponentsGoWithTheLayer();
    void masterOfThreeHandsOverItsRole();
    void masterOfTwoDissolvesTheGroup();
    void nextActiveLayer_data();
    void nextActiveLayer();
    void activeLayerKeepsItsView();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    CADProject &project() { return *context().project; }
    QString status() { return context().window->statusBar()->currentMessage(); }
    // Begins a session with the given contents and makes one photo or layer active. An empty id
    // leaves the choice to the session start. Prompts are cleared last, so the tests count only
    // those that deleteLayer raises.
    void show(const CADProject &contents, const QString &id, bool isLayer) {
        beginProjectSession(context(), QString(), contents);
        ProjectWorkspace::refreshProjectTree(context());
        if (!id.isEmpty())
            QVERIFY(switchActiveLayerById(context(), id, isLayer));
        prompts().clearPrompts();
    }
    // The open project as its file would hold it.
    QByteArray written() {
        // The same path is overwritten on each call, so callers keep the returned bytes rather
        // than the file.
        const QString path = m_fixture->dir.filePath(QStringLiteral("written.vlm"));
        QString error;
        if (!writeProjectFile(path, project(), &error))
            return error.toUtf8();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The canvas is bound to the project's own record of the active photo or layer.
    void verifyCanvasBinding() {
        // Photos and layers are searched separately, so the kind of the active item decides which
        // list is used. With nothing active the canvas has to hold a null pointer.
        const QString id = context().activeImageId();
        const ProjectImage *expected = id.isEmpty()                     ? nullptr
                                       : context().activeImageIsLayer() ? project().findLayer(id)
                                                                        : project().findImage(id);
        // Compares addresses, not contents. Deleting from the list can move the records, and a
        // canvas still pointing to the old place would fail here even if the data looked equal.
        QCOMPARE(context().canvas->activeLayer(), expected);
        // The editor of an active CAD layer edits that same record.
        if (expected && expected->layerKind() == QLatin1String("CAD"))
            QCOMPARE(context().canvas->layerEditor().activeLayer(), expected);
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppDeleteLayer::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
}

void TestAppDeleteLayer::refusals_data() {
    QTest::addColumn<CADProject>("contents");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    const QString cropInUse = QStringLiteral(
        "This Crop is used as a CAD background or photo underlay. Delete or reassign its CAD layers first.");
    CADProject background;
    // "k" uses "c" through its processing source, which cadLayer() sets.
    background.layers() = {crop("c"), cadLayer("k", "K")};
    QTest::newRow("Crop as CAD background") << background << "c"
                                            << "information" << cropInUse;

    CADProject underlay;
    ProjectImage k = cadLayer("k", "K");
    // "u" is used through this field alone, while the processing source of "k" stays "c". The row
    // fails if only backgrounds are searched.
    k.setPhotoUnderlayLayerId(QStringLiteral("u"));
    underlay.layers() = {crop("c"), crop("u"), k};
    QTest::newRow("Crop as photo underlay only") << underlay << "u"
                                                 << "information" << cropInUse;

    // Deleting the TOP layer takes the through VIA off the locked BOTTOM layer.
    CADProject locked;
    ProjectImage top = cadLayer("top", "TOP");
    ProjectImage bottom = cadLayer("bottom", "BOTTOM");
    top.setVias({linkedVia("t1", QPoint(10, 10), "through_1")});
    bottom.setVias({linkedVia("b1", QPoint(10, 10), "through_1")});
    // The lock is on the layer that is not deleted; the refusal has to come from following the
    // link from "top" to "bottom".
    bottom.setLocked(true);
    locked.layers() = {crop("c"), top, bottom};
    ViaLinking::Link through;
    through.id = QStringLiteral("through_1");
    through.master_layer_id = QStringLiteral("top");
    through.master_via_id = QStringLiteral("t1");
    through.finished_drill_diameter_mm = 0.3;
    // Both ends are registered, matching the link id stored in the two VIAs above.
    through.members = {{QStringLiteral("top"), QStringLiteral("t1")}, {QStringLiteral("bottom"), QStringLiteral("b1")}};
    through.through_stack = buildThroughViaStack({QStringLiteral("top"), QStringLiteral("bottom")}, 0.3, 0.6, 0.6);
    locked.setViaLinks({through});
    QTest::newRow("through VIA on a locked layer")
        << locked << "top"
        << "warning" << QStringLiteral("Сначала разблокируйте слои связанных сквозных VIA.");
}

void TestAppDeleteLayer::refusals() {
    QFETCH(CADProject, contents);
    QFETCH(QString, deleted);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // The layer to be deleted is also the active one, so the last check shows that a refusal does
    // not switch away from it.
    show(contents, deleted, true);
    const QByteArray before = written();

    // No answer is queued: the refusal has to come before the confirmation question.
    deleteLayer(context(), deleted);

    QCOMPARE(prompts().prompts().size(), 1); // no question is asked
    QCOMPARE(prompts().prompts().first().kind, kind);
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Delete layer"));
    QCOMPARE(prompts().prompts().first().text, text);
    // Comparing the written project covers layers, VIAs and links at once.
    QCOMPARE(written(), before);
    QCOMPARE(context().activeImageId(), deleted);
}

void TestAppDeleteLayer::nothingChangesBeforeTheLastAnswer_data() {
    QTest::addColumn<QTransform>("rTransform");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("acceptReplacement");
    QTest::addColumn<QStringList>("promptKinds");

    // A quarter turn with a shift, which has an inverse.
    const QTransform usable = QTransform().rotate(90).translate(10, 5);
    QTest::newRow("No to the question") << usable << false << false << QStringList{"question"};
    // With acceptReplacement false no dialog handler is set, and the row expects this to count as
    // cancelling.
    QTest::newRow("replacement cancelled") << usable << true << false << QStringList{"question", "dialog"};
    // The four matrix terms are zero, so the determinant is 0 * 0 - 0 * 0 = 0 and there is no
    // inverse. Making "r" the reference needs that inverse to convert the transforms of the other
    // members.
    QTest::newRow("replacement not invertible")
        << QTransform(0, 0, 0, 0, 5, 5) << true << true << QStringList{"question", "dialog", "warning"};
}

void TestAppDeleteLayer::nothingChangesBeforeTheLastAnswer() {
    QFETCH(QTransform, rTransform);
    QFETCH(bool, confirm);
    QFETCH(bool, acceptReplacement);
    QFETCH(QStringList, promptKinds);

    ProjectImage m = cadLayer("m", "M", "m");
    calibrate(m); // a calibrated MASTER would spread its calibration through the group
    CADProject contents = groupOfThree(rTransform);
    // Replaces the uncalibrated "m" that groupOfThree() puts at index 1.
    contents.layers()[1] = m;
    show(contents, "m", true);
    // Taken after show(), because the state belongs to the session begun there. Being a reference,
    // it shows later changes in the checks at the end.
    PendingSynchronization &pending = context().session->pendingSynchronization;
    // A half-finished alignment is planted here, so that clearing it before the last answer would
    // be noticed.
    pending.pending = true;
    pending.referenceLayerId = QStringLiteral("x");
    pending.alignedLayerId = QStringLiteral("c");
    pending.groupId = kGroup;
    pending.pointCount = 4;
    pending.referencePoints = {QPoint(1, 2), QPoint(3, 4)};
    const QByteArray before = written();
    // Checked beside the bytes: a change that was counted and then undone would leave the written
    // project equal.
    const quint64 changes = context().session->changeCount;

    prompts().addAnswer(confirm ? QMessageBox::Yes : QMessageBox::No);
    if (acceptReplacement)
        prompts().setDialogHandler(chooseReference("r"));
    deleteLayer(context(), "m");

    QStringList kinds;
    for (const ScriptedUserPrompts::Prompt &prompt : prompts().prompts())
        kinds.append(prompt.kind);
    QCOMPARE(kinds, promptKinds);
    // Only the row that accepts a replacement gets as far as the warning, which must be the last
    // prompt.
    if (acceptReplacement) {
        QCOMPARE(prompts().prompts().last().title, QStringLiteral("Delete working layer"));
        QCOMPARE(prompts().prompts().last().text,
                 QStringLiteral("The synchronization group cannot be transferred to the selected reference layer."));
    }
    QCOMPARE(written(), before);
    QCOMPARE(context().session->changeCount, changes);
    // The fields are checked one by one, so a partial reset is found as well.
    QVERIFY(pending.pending);
    QCOMPARE(pending.referenceLayerId, QStringLiteral("x"));
    QCOMPARE(pending.alignedLayerId, QStringLiteral("c"));
    QCOMPARE(pending.pointCount, 4);
    QCOMPARE(pending.referencePoints.size(), 2);
    QCOMPARE(context().activeImageId(), QStringLiteral("m"));
    verifyCanvasBinding();
}

void TestAppDeleteLayer::placedComponentsGoWithTheLayer_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("status");
    // The question has to give the number of components before anything is deleted; the status
    // repeats it as the number removed.
    QTest::newRow("en") << "en"
                        << QStringLiteral("Delete CAD layer “Top copper”?\nThe original image in Images will not be "
                                          "changed.\n\nComponents placed on this layer: 3. They will be deleted "
                                          "together with the layer after confirmation.\nThrough VIAs: deleting "
                                          "TOP/BOTTOM deletes the whole VIA; INNER deletes the contact of this layer.")
                        << QStringLiteral("Layer deleted: Top copper; linked components removed: 3");
    QTest::newRow("ru") << "ru"
                        << QStringLiteral("Удалить CAD-слой «Top copper»?\nИсходное изображение в Images не "
                                          "изменится.\n\nНа этом слое установлено компонентов: 3. После "
                                          "подтверждения они будут удалены вместе со слоем.\nСквозные VIA: удаление "
                                          "TOP/BOTTOM удаляет всю VIA; INNER — контакт этого слоя.")
                        << QStringLiteral("Слой удалён: Top copper; удалено связанных компонентов: 3");
}

void TestAppDeleteLayer::placedComponentsGoWithTheLayer() {
    QFETCH(QString, language);
    QFETCH(QString, question);
    QFETCH(QString, status);
    // Replaces the window from init(), because the language has to be set before build(). The new
    // fixture is constructed first; the old one is destroyed on assignment.
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->setSetting(QStringLiteral("ui/language"), language);
    m_fixture->build();
    CADProject contents;
    contents.layers() = {crop("c"), cadLayer("k", "Top copper"), cadLayer("b", "Bottom copper")};
    // Three instances sit on "k" and one on "b", placed between them. Removal has to pick by layer
    // id and must not skip neighbours: r1, r2 and u1 go, c1 stays.
    contents.componentInstances() = {instanceOn("r1", "k"), instanceOn("c1", "b"), instanceOn("r2", "k"),
                                     instanceOn("u1", "k")};
    // "b" is active, so the components are counted for the layer being deleted, not for the active
    // one.
    show(contents, "b", true);

    prompts().addAnswer(QMessageBox::Yes);
    deleteLayer(context(), "k");

    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("question"));
    QCOMPARE(prompts().prompts().first().text, question);
    // The fetched column hides the method of the same name, hence the explicit this.
    QCOMPARE(this->status(), status);
    QVERIFY(!project().findLayer("k"));
    QCOMPARE(project().componentInstances().size(), 1);
    QCOMPARE(project().componentInstances().first().id, QStringLiteral("c1"));
}

void TestAppDeleteLayer::masterOfThreeHandsOverItsRole() {
    const CADProject contents = groupOfThree();
    // The expected values come from the test's own constant project, which the deletion does not
    // touch.
    const QTransform rTransform = contents.findLayer("r")->synchronizationTransform();
    const QTransform xTransform = contents.findLayer("x")->synchronizationTransform();
    // The value is copied out of the optional, which is filled by the geometry refresh in
    // groupOfThree().
    const QPointF staleCentre = *contents.viaLinks().first().board_center_mm;
    show(contents, "m", true);
    // Contains the layer to be deleted and one that stays, so the set has to lose "m" and keep
    // "x".
    context().session->overlaidLayerIds = {QStringLiteral("m"), QStringLiteral("x")};

    QStringList offered;
    prompts().addAnswer(QMessageBox::Yes);
    prompts().setDialogHandler(chooseReference("r", &offered));
    deleteLayer(context(), "m");

    // Names are offered as written.
    QCOMPARE(offered, (QStringList{QStringLiteral("<b>R</b> & co"), QStringLiteral("X")}));
    // The confirmation is prompt 0 and the replacement dialog prompt 1.
    QCOMPARE(prompts().prompts().at(1).title, QStringLiteral("Choose replacement reference layer"));
    QVERIFY(!project().findLayer("m"));
    const ProjectImage *r = project().findLayer("r");
    const ProjectImage *x = project().findLayer("x");
    // The new reference defines the frame, so its own transform becomes the identity.
    QCOMPARE(r->synchronizationTransform(), QTransform());
    // First into the old frame of "m", then back into that of "r". For v2, (37, 26) becomes (40,
    // 30) with the shift; undoing the quarter turn gives (30, -40), and undoing the translation by
    // (10, 5) gives (20, -45). The factors cannot be swapped: QTransform applies the left one
    // first.
    QCOMPARE(x->synchronizationTransform(), xTransform * rTransform.inverted());
    QCOMPARE(r->synchronizationReferenceLayerId(), QStringLiteral("r"));
    QCOMPARE(x->synchronizationReferenceLayerId(), QStringLiteral("r"));
    QCOMPARE(x->synchronizationGroupId(), kGroup);
    QCOMPARE(context().session->overlaidLayerIds, QSet<QString>{QStringLiteral("x")});

    // The VIA centres follow the new frame before connectivity is rebuilt: refreshing again changes nothing.
    QVERIFY(*project().viaLinks().first().board_center_mm != staleCentre);
    // The refresh runs on a copy, so the open project stays as deleteLayer left it for the
    // comparison.
    CADProject refreshed = project();
    refreshViaGeometryAfterSync(refreshed);
    QCOMPARE(refreshed.viaLinks(), project().viaLinks());
    QCOMPARE(refreshed.findLayer("x")->vias(), x->vias());

    // The deleted layer was active, so the chosen reference takes its place.
    QCOMPARE(context().activeImageId(), QStringLiteral("r"));
    verifyCanvasBinding();
    QCOMPARE(status(), QStringLiteral("Layer deleted: M"));
}

void TestAppDeleteLayer::masterOfTwoDissolvesTheGroup() {
    CADProject contents = groupOfThree();
    // Drops "x", the last layer, and leaves "m" and "r" in the group.
    contents.layers().removeLast();
    // "r" is active while "m" is deleted, so the canvas has to stay on a record whose group data
    // is rewritten.
    show(contents, "r", true);

    QStringList offered;
    prompts().addAnswer(QMessageBox::Yes);
    prompts().setDialogHandler(chooseReference("r", &offered));
    deleteLayer(context(), "m");

    // The dialog is shown even though only one layer can be chosen.
    QCOMPARE(offered, QStringList{QStringLiteral("<b>R</b> & co")});
    const ProjectImage *r = project().findLayer("r");
    // A single layer left over has nothing to be aligned with, so group, reference, transform and
    // both counts are cleared instead of making it a MASTER.
    QVERIFY(!r->hasSynchronizationGroup());
    QVERIFY(r->synchronizationReferenceLayerId().isEmpty());
    QCOMPARE(r->synchronizationTransform(), QTransform());
    QCOMPARE(r->synchronizationPointCount(), 0);
    QCOMPARE(r->synchronizationInlierCount(), 0);
    QCOMPARE(context().activeImageId(), QStringLiteral("r"));
    verifyCanvasBinding();
}

void TestAppDeleteLayer::nextActiveLayer_data() {
    QTest::addColumn<CADProject>("contents");
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("activeIsLayer");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("reference"); // chosen in the replacement dialog
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("expectedIsLayer");

    const ProjectImage photo1 = photo("image_1", "TOP", "WITH_COMPONENTS", Qt::darkBlue);
    CADProject layers;
    layers.images() = {photo1};
    layers.layers() = {crop("a"), crop("b"), crop("c")};
    // Choosing "x" separates the rule from its alternatives: "c" is the first layer left and "r"
    // the first CAD layer left, yet the chosen reference has to become active.
    QTest::newRow("active MASTER: the new reference") << groupOfThree() << "m" << true << "m"
                                                      << "x"
                                                      << "x" << true;
    // The first of the list is expected, not the next neighbour: from a, b, c without b it is "a".
    QTest::newRow("active: the first remaining layer") << layers << "b" << true << "b"
                                                       << ""
                                                       << "a" << true;
    QTest::newRow("inactive layer: the active one stays") << layers << "c" << true << "a"
                                                          << ""
                                                          << "c" << true;
    QTest::newRow("photo active: it stays") << layers << "image_1" << false << "b"
                                            << ""
                                            << "image_1" << false;
    CADProject lastLayer;
    lastLayer.images() = {photo1};
    lastLayer.layers() = {crop("a")};
    // With no layer left the choice falls back to the photos, so the expected item is no longer a
    // layer.
    QTest::newRow("last layer: the first photo") << lastLayer << "a" << true << "a"
                                                 << ""
                                                 << "image_1" << false;
    // The earlier row holds its own copy of the project, so clearing the photos here affects only
    // the row below.
    lastLayer.images().clear();
    QTest::newRow("nothing left") << lastLayer << "a" << true << "a"
                                  << ""
                                  << "" << false;
}

void TestAppDeleteLayer::nextActiveLayer() {
    QFETCH(CADProject, contents);
    QFETCH(QString, active);
    QFETCH(bool, activeIsLayer);
    QFETCH(QString, deleted);
    QFETCH(QString, reference);
    QFETCH(QString, expected);
    QFETCH(bool, expectedIsLayer);
    show(contents, active, activeIsLayer);

    prompts().addAnswer(QMessageBox::Yes);
    // The handler is set only where the deleted layer is the MASTER of a group; the other rows
    // need just the one answer.
    if (!reference.isEmpty())
        prompts().setDialogHandler(chooseReference(reference));
    deleteLayer(context(), deleted);

    QVERIFY(!project().findLayer(deleted));
    QCOMPARE(context().activeImageId(), expected);
    QCOMPARE(context().activeImageIsLayer(), expectedIsLayer);
    verifyCanvasBinding();
    // The canvas reports the id of a photo here as well, and an empty id when nothing is left.
    QCOMPARE(context().canvas->activeLayerId(), expected);
    // With nothing active the old picture must be gone, not merely unbound.
    if (expected.isEmpty()) {
        QVERIFY(context().canvas->isShowingOriginal());
        QVERIFY(context().canvas->layerPixmap().isNull());
    }
}

void TestAppDeleteLayer::activeLayerKeepsItsView() {
    show(groupOfThree(), "m", true);
    QVERIFY(switchActiveLayerById(context(), "x", true)); // the group remembers the view of "m"
    // A third of the current zoom, so the view differs from the one the switch set up. It is set
    // after the switch, which could otherwise replace it.
    const double zoom = context().canvas->zoom() / 3.0;
    context().canvas->setZoomAt(zoom, QPointF(20, 15));

    prompts().addAnswer(QMessageBox::Yes);
    // "r" is not the MASTER, so no replacement has to be chosen and one answer is enough. The
    // group goes on with "m" and "x".
    deleteLayer(context(), "r");

    QCOMPARE(context().activeImageId(), QStringLiteral("x"));
    // The remembered view of "m" or a fresh fit to the window would give a different zoom.
    QCOMPARE(context().canvas->zoom(), zoom);
}

QTEST_MAIN(TestAppDeleteLayer)
#include "test_app_deletelayer.moc"
