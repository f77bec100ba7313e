#include "cadproject.h"
#include "componentfixtures.h"
#include "componentinstances.h"

#include <QtTest>

namespace F = ComponentFixtures;

class TestComponentInstances : public QObject {
    Q_OBJECT

private slots:
    void orphansAreFoundAndRemoved();
    void projectWithoutOrphansIsUnchanged();
};

namespace {

ProjectImage layer(const QString &id, const QString &kind) {
    ProjectImage image;
    image.setId(id);
    image.setLayerKind(kind);
    return image;
}

ComponentLibrary::ComponentInstance placed(const QString &id, const QString &layerId) {
    ComponentLibrary::ComponentInstance instance = F::instance();
    instance.id = id;
    instance.layer_id = layerId;
    return instance;
}

} // namespace

void TestComponentInstances::orphansAreFoundAndRemoved() {
    CADProject project;
    project.layers() = {layer(QStringLiteral("cad"), QStringLiteral("CAD")),
                        layer(QStringLiteral("crop"), QStringLiteral("CROP")),
                        layer(QStringLiteral("copy"), QStringLiteral("WORKING_COPY"))};
    // An original photo's id is not a layer id.
    project.images() = {layer(QStringLiteral("photo"), QString())};
    project.setComponentInstances(
        {placed(QStringLiteral("a"), QStringLiteral("zeta")), placed(QStringLiteral("b"), QStringLiteral("cad")),
         placed(QStringLiteral("c"), QString()), placed(QStringLiteral("d"), QStringLiteral("crop")),
         placed(QStringLiteral("e"), QStringLiteral("photo")), placed(QStringLiteral("f"), QStringLiteral("zeta")),
         placed(QStringLiteral("g"), QStringLiteral("copy")), placed(QStringLiteral("h"), QStringLiteral("CAD")),
         placed(QStringLiteral("i"), QStringLiteral(" "))});

    const OrphanComponentReport report = findOrphanComponentInstances(project);
    QCOMPARE(report.instance_ids, (QStringList{"a", "c", "e", "f", "h", "i"}));
    QCOMPARE(report.missing_layer_ids, (QStringList{" ", "<empty>", "CAD", "photo", "zeta"}));
    QCOMPARE(orphanInstanceCount(report), 6);

    QCOMPARE(removeOrphanComponentInstances(project), 6);
    QStringList kept;
    for (const auto &instance : project.componentInstances())
        kept << instance.id;
    QCOMPARE(kept, (QStringList{"b", "d", "g"}));
    QCOMPARE(orphanInstanceCount(findOrphanComponentInstances(project)), 0);
    QCOMPARE(removeOrphanComponentInstances(project), 0);
}

void TestComponentInstances::projectWithoutOrphansIsUnchanged() {
    CADProject project;
    QCOMPARE(orphanInstanceCount(findOrphanComponentInstances(project)), 0);
    project.layers() = {layer(QStringLiteral("cad"), QStringLiteral("CAD"))};
    project.setComponentInstances({placed(QStringLiteral("a"), QStringLiteral("cad"))});
    const OrphanComponentReport report = findOrphanComponentInstances(project);
    QVERIFY(report.instance_ids.isEmpty());
    QVERIFY(report.missing_layer_ids.isEmpty());
    QCOMPARE(removeOrphanComponentInstances(project), 0);
    QCOMPARE(project.componentInstances().size(), 1);
}

QTEST_GUILESS_MAIN(TestComponentInstances)
#include "test_model_componentinstances.moc"
