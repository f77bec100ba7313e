/*
 * Checks how component instances are found, counted and removed by the layer they name, and how
 * reference designators are chosen. The removal tests run a query, remove, and then read back the
 * ids that are left, which shows both what was kept and in which order. The designator tests are
 * table driven: Qt Test calls the slot ending in _data once for its rows, then runs the slot of
 * the same name for each row. Tests that need a project build their own, so no state passes
 * between them.
 */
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
    void instancesOfOneLayer();
    void nextReferenceDesignator_data();
    void nextReferenceDesignator();
    void referencePrefixes_data();
    void referencePrefixes();
};

namespace {

// Layers and photos share one type, so this helper builds both. The list an image is put into
// decides whether its id counts as a layer.
ProjectImage layer(const QString &id, const QString &kind) {
    ProjectImage image;
    image.setId(id);
    image.setLayerKind(kind);
    return image;
}

// Starts from the shared fixture, so the instances in a test differ in nothing but id and layer.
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
    // Only b, d and g name a layer of the project. The others cover an unknown id used twice (a,
    // f), an empty id (c), a photo id (e), a wrong case (h) and a single space (i), which must not
    // be trimmed away.
    project.setComponentInstances(
        {placed(QStringLiteral("a"), QStringLiteral("zeta")), placed(QStringLiteral("b"), QStringLiteral("cad")),
         placed(QStringLiteral("c"), QString()), placed(QStringLiteral("d"), QStringLiteral("crop")),
         placed(QStringLiteral("e"), QStringLiteral("photo")), placed(QStringLiteral("f"), QStringLiteral("zeta")),
         placed(QStringLiteral("g"), QStringLiteral("copy")), placed(QStringLiteral("h"), QStringLiteral("CAD")),
         placed(QStringLiteral("i"), QStringLiteral(" "))});

    const OrphanComponentReport report = findOrphanComponentInstances(project);
    // Instance ids come back in project order.
    QCOMPARE(report.instance_ids, (QStringList{"a", "c", "e", "f", "h", "i"}));
    // Missing layers are listed once each and sorted by character code, so zeta appears once for a
    // and f. An empty id is shown as <empty> to stay visible in the list.
    QCOMPARE(report.missing_layer_ids, (QStringList{" ", "<empty>", "CAD", "photo", "zeta"}));
    // The count is of instances, not of missing layers, hence 6 and not 5.
    QCOMPARE(orphanInstanceCount(report), 6);

    QCOMPARE(removeOrphanComponentInstances(project), 6);
    QStringList kept;
    for (const auto &instance : project.componentInstances())
        kept << instance.id;
    QCOMPARE(kept, (QStringList{"b", "d", "g"}));
    // A second pass finds nothing, so repeating the removal changes nothing.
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

void TestComponentInstances::instancesOfOneLayer() {
    CADProject project;
    // The project has no layers here: these functions compare the layer id stored in each instance
    // and need no matching layer. TOP differs from top by case and must survive.
    project.setComponentInstances(
        {placed(QStringLiteral("a"), QStringLiteral("top")), placed(QStringLiteral("b"), QStringLiteral("bottom")),
         placed(QStringLiteral("c"), QStringLiteral("top")), placed(QStringLiteral("d"), QStringLiteral("bottom")),
         placed(QStringLiteral("e"), QStringLiteral("top")), placed(QStringLiteral("f"), QStringLiteral("TOP"))});
    QCOMPARE(countComponentInstancesOnLayer(project, QStringLiteral("top")), 3);
    QCOMPARE(countComponentInstancesOnLayer(project, QStringLiteral("inner")), 0);
    QCOMPARE(removeComponentInstancesOnLayer(project, QStringLiteral("top")), 3);
    QStringList kept;
    for (const auto &instance : project.componentInstances())
        kept << instance.id;
    QCOMPARE(kept, (QStringList{"b", "d", "f"}));
    QCOMPARE(removeComponentInstancesOnLayer(project, QStringLiteral("top")), 0);
    QCOMPARE(project.componentInstances().size(), 3);
}

void TestComponentInstances::nextReferenceDesignator_data() {
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("next");
    // The highest of 1, 7 and 99 is 99, so the result is R100, without the leading zeros of R0099.
    QTest::newRow("trimmed, any case, leading zeros") << QStringList{"R1", "r7", "R0099"} << " r "
                                                      << "R100";
    QTest::newRow("another prefix") << QStringList{"R1"} << "C"
                                    << "C1";
    // An empty prefix falls back to U.
    QTest::newRow("empty prefix on an empty project") << QStringList{} << ""
                                                      << "U1";
    QTest::newRow("one above the highest, not the lowest free") << QStringList{"R1", "R5"} << "R"
                                                                << "R6";
    // RN1 leaves N1 and R10K leaves 10K after the prefix, so neither counts. Only r2 does, giving
    // R3.
    QTest::newRow("rests that are no number are ignored") << QStringList{"RN1", "R10K", " r2 "} << "R"
                                                          << "R3";
    // 2147483647 is the largest signed 32-bit value, so adding one needs a wider type.
    QTest::newRow("past 32 bits") << QStringList{"R2147483647"} << "R"
                                  << "R2147483648";
}

void TestComponentInstances::nextReferenceDesignator() {
    QFETCH(QStringList, placed);
    QFETCH(QString, prefix);
    QFETCH(QString, next);
    CADProject project;
    QList<ComponentLibrary::ComponentInstance> instances;
    for (const QString &reference : placed) {
        ComponentLibrary::ComponentInstance instance = F::instance();
        instance.reference_designator = reference;
        instances.append(instance);
    }
    project.setComponentInstances(instances);
    // The leading :: selects the free function. Without it the name would resolve to this slot,
    // which takes no arguments.
    QCOMPARE(::nextReferenceDesignator(project, prefix), next);
}

void TestComponentInstances::referencePrefixes_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("resistor") << "Resistor / chip"
                              << "R";
    QTest::newRow("capacitor in any case") << "ceramic CAPACITOR"
                                           << "C";
    // This category does not contain the word transistor, so MOSFET alone has to lead to Q.
    QTest::newRow("power MOSFET") << "Power MOSFET"
                                  << "Q";
    QTest::newRow("transistor") << "Transistor / NPN"
                                << "Q";
    QTest::newRow("diode") << "Zener diode"
                           << "D";
    // With no category to go by, the prefix is the general U.
    QTest::newRow("empty") << ""
                           << "U";
}

void TestComponentInstances::referencePrefixes() {
    QFETCH(QString, category);
    QFETCH(QString, prefix);
    ComponentLibrary::DefinitionSnapshot snapshot;
    snapshot.component.category = category;
    QCOMPARE(referencePrefixForType(snapshot), prefix);
}

// The generated main creates a QCoreApplication, so the tests run without a display. The moc file
// is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestComponentInstances)
#include "test_model_componentinstances.moc"
