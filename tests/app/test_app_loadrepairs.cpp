/*
 * Saves small projects to a temporary file, opens them again through the load task and checks what
 * opening has changed in them. Both tests follow one path: layers are built in memory,
 * writeProjectFile puts them on disk, ProjectLoad::runTask reads the file with the steps from
 * programSteps, and the checks look only at the project in the result. A pass therefore covers the
 * saved file format as well as the repair. The tests share only the cadLayer helper and can run in
 * any order.
 */
#include "projectbackgroundwork.h"
#include "projectfile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

ProjectImage cadLayer(const QString &id, const QString &type) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setImageWidth(200);
    layer.setImageHeight(200);
    // The three points form an open L that does not return to its start, and the flag marks it as
    // still being drawn. Both layer types in the first test get this same trace, so only the type
    // can explain a different outcome.
    CADTrace open;
    open.id = QStringLiteral("trace_") + id;
    open.points = {QPoint(10, 10), QPoint(50, 10), QPoint(50, 50)};
    open.unfinished = true;
    layer.setTraces({open});
    return layer;
}

} // namespace

class LoadRepairsTest : public QObject {
    Q_OBJECT

private slots:
    void openingFinishesStaleTracesButNotTheBoardOutline();
    void openingPutsSilkscreenIntoItsCopperGroup();
};

void LoadRepairsTest::openingFinishesStaleTracesButNotTheBoardOutline() {
    CADProject project;
    project.setName(QStringLiteral("Repairs"));
    project.layers() = {cadLayer(QStringLiteral("copper"), QStringLiteral("COPPER")),
                        cadLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE"))};
    // Removes itself with the saved file on return, so it has to stay in scope until runTask has
    // finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("repairs.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));

    const ProjectLoad::Result result =
        ProjectLoad::runTask(path, std::make_shared<std::atomic_int>(0), ProjectLoad::programSteps());
    QVERIFY2(result.ok, qPrintable(result.errorText));
    QVERIFY(!result.project.findLayer(QStringLiteral("copper"))->traces().first().unfinished);
    // A half-drawn Board Outline contour stays unfinished, to be continued.
    QVERIFY(result.project.findLayer(QStringLiteral("outline"))->traces().first().unfinished);
}

void LoadRepairsTest::openingPutsSilkscreenIntoItsCopperGroup() {
    // Saved with a silkscreen layer outside the group its copper layer of the same Crop and side is in.
    ProjectImage crop;
    crop.setId(QStringLiteral("layer_1"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setImageWidth(200);
    crop.setImageHeight(200);
    ProjectImage copper = cadLayer(QStringLiteral("copper"), QStringLiteral("COPPER"));
    copper.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    copper.setGerberLayerSide(QStringLiteral("TOP"));
    copper.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    copper.setSynchronizationReferenceLayerId(QStringLiteral("copper"));
    // An offset of (4, -2) rather than the identity, so the last comparison can tell a copied
    // transform from a default one. The silk layer below gets the same source layer and side but
    // no group, reference or transform.
    copper.setSynchronizationTransform(QTransform::fromTranslate(4, -2));
    ProjectImage silk = cadLayer(QStringLiteral("silk"), QStringLiteral("SILKSCREEN"));
    silk.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    silk.setGerberLayerSide(QStringLiteral("TOP"));
    CADProject project;
    project.setName(QStringLiteral("Legend"));
    project.layers() = {crop, copper, silk};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("legend.vlm"));
    QString error;
    QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));

    const ProjectLoad::Result result =
        ProjectLoad::runTask(path, std::make_shared<std::atomic_int>(0), ProjectLoad::programSteps());
    QVERIFY2(result.ok, qPrintable(result.errorText));
    const ProjectImage *opened = result.project.findLayer(QStringLiteral("silk"));
    QCOMPARE(opened->synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(opened->synchronizationReferenceLayerId(), QStringLiteral("copper"));
    QCOMPARE(opened->synchronizationTransform(), QTransform::fromTranslate(4, -2));
}

QTEST_MAIN(LoadRepairsTest)
#include "test_app_loadrepairs.moc"
