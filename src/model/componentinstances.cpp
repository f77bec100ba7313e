/*
 * Finds, counts and removes component instances by their layer, and proposes reference designators
 * for new ones. Report and clean-up share the same orphan test against a set of the project's
 * layer ids, so what is reported is what would be removed. The set is rebuilt on each call, so it
 * follows changes to the layer list.
 */
#include "componentinstances.h"

#include "cadproject.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

QSet<QString> layerIds(const CADProject &project) {
    QSet<QString> ids;
    for (const ProjectImage &layer : project.layers())
        ids.insert(layer.id());
    return ids;
}

bool isOrphan(const ComponentLibrary::ComponentInstance &instance, const QSet<QString> &layers) {
    return instance.layer_id.isEmpty() || !layers.contains(instance.layer_id);
}

} // namespace

OrphanComponentReport findOrphanComponentInstances(const CADProject &project) {
    const QSet<QString> layers = layerIds(project);
    OrphanComponentReport report;
    QSet<QString> missing;
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        if (!isOrphan(instance, layers))
            continue;
        report.instance_ids.append(instance.id);
        // The set keeps one entry per layer: three instances on a missing "L9" give three instance
        // ids but a single layer id.
        missing.insert(instance.layer_id.isEmpty() ? QStringLiteral("<empty>") : instance.layer_id);
    }
    report.missing_layer_ids = QStringList(missing.cbegin(), missing.cend());
    // QSet has no defined order, so sorting makes the report repeatable.
    std::sort(report.missing_layer_ids.begin(), report.missing_layer_ids.end());
    return report;
}

int orphanInstanceCount(const OrphanComponentReport &report) {
    return int(report.instance_ids.size());
}

int removeOrphanComponentInstances(CADProject &project) {
    const QSet<QString> layers = layerIds(project);
    // Filters a copy and stores it back only if something was removed, leaving the project
    // unwritten otherwise.
    QList<ComponentLibrary::ComponentInstance> instances = project.componentInstances();
    const qsizetype removed = instances.removeIf(
        [&layers](const ComponentLibrary::ComponentInstance &instance) { return isOrphan(instance, layers); });
    if (removed > 0)
        project.setComponentInstances(instances);
    return int(removed);
}

int countComponentInstancesOnLayer(const CADProject &project, const QString &layerId) {
    const QList<ComponentLibrary::ComponentInstance> &instances = project.componentInstances();
    return int(
        std::count_if(instances.cbegin(), instances.cend(),
                      [&layerId](const ComponentLibrary::ComponentInstance &i) { return i.layer_id == layerId; }));
}

int removeComponentInstancesOnLayer(CADProject &project, const QString &layerId) {
    // Leaves before the writable list is touched when nothing matches.
    if (countComponentInstancesOnLayer(project, layerId) == 0)
        return 0;
    return int(project.componentInstances().removeIf(
        [&layerId](const ComponentLibrary::ComponentInstance &instance) { return instance.layer_id == layerId; }));
}

QString referencePrefixForType(const ComponentLibrary::DefinitionSnapshot &snapshot) {
    // The tests run in order and the first hit wins, so a category naming both a transistor and a
    // diode gives "Q".
    const QString category = snapshot.component.category.toUpper();
    if (category.contains(QLatin1String("RESISTOR")))
        return QStringLiteral("R");
    if (category.contains(QLatin1String("CAPACITOR")))
        return QStringLiteral("C");
    if (category.contains(QLatin1String("TRANSISTOR")) || category.contains(QLatin1String("MOSFET")))
        return QStringLiteral("Q");
    if (category.contains(QLatin1String("DIODE")))
        return QStringLiteral("D");
    return QStringLiteral("U");
}

QString nextReferenceDesignator(const CADProject &project, const QString &prefix) {
    QString wanted = prefix.trimmed().toUpper();
    if (wanted.isEmpty())
        wanted = QStringLiteral("U");
    qint64 next = 1;
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        const QString designator = instance.reference_designator.trimmed().toUpper();
        if (!designator.startsWith(wanted))
            continue;
        bool ok = false;
        // The whole rest must be a number. With R1, R7 and R12A the last is skipped and the result
        // is R8; the gap from R2 to R6 is not reused.
        const qint64 number = designator.mid(wanted.size()).toLongLong(&ok);
        // The maximum is excluded before adding one, because signed overflow is undefined.
        if (ok && number < std::numeric_limits<qint64>::max() && number + 1 > next)
            next = number + 1;
    }
    return wanted + QString::number(next);
}
