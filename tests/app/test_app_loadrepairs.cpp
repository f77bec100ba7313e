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
};

void LoadRepairsTest::openingFinishesStaleTracesButNotTheBoardOutline() {
    CADProject project;
    project.setName(QStringLiteral("Repairs"));
    project.layers() = {cadLayer(QStringLiteral("copper"), QStringLiteral("COPPER")),
                        cadLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE"))};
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

QTEST_MAIN(LoadRepairsTest)
#include "test_app_loadrepairs.moc"
