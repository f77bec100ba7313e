/*
 * Decides whether an original photo may leave a project and carries the removal out. Planning
 * first walks the photos and layers to collect every id, then walks both lists again to check each
 * record's references against that complete set, since a reference may name a record that comes
 * later. Both passes write into one plan, whose blocking reasons decide the outcome. Applying
 * builds a fresh plan from the project's current state and changes the project only when that plan
 * allows it.
 */
#include "originalremovalplan.h"

#include "cadproject.h"
#include "projectimage.h"

namespace {

// Both the text shown in reasons and the value compared to tell the source link from the other
// three references, so the table and the test must share it.
const QString kSourceImageKey = QStringLiteral("source_image_id");

// The tree's tool tip translation splits bulleted lines at the first " — ", so this separator must
// stay the same in both places.
QString recordLabel(const ProjectImage &record) {
    const QString name = record.name();
    return record.id() + QStringLiteral(" — ") + (name.isEmpty() ? record.originalFilename() : name);
}

// Stored bytes and a size of at least 1 × 1 are enough here; whether the bytes decode is not
// tested.
bool hasOwnPixels(const ProjectImage &record) {
    return !record.imageData().isEmpty() && record.imageWidth() >= 1 && record.imageHeight() >= 1;
}

// Photos and layers share one id set, so a layer that repeats a photo's id is reported too. One
// such clash blocks the removal of every photo, because references by id are then ambiguous.
void noteIdentity(const QString &id, QSet<QString> &knownIds, OriginalRemovalPlan &plan) {
    if (id.isEmpty() || knownIds.contains(id))
        plan.blockingReasons.append(QStringLiteral("Invalid/duplicate ID: ") + id);
    knownIds.insert(id);
}

// A CAD layer without pixels passes only through a processing source that is a CROP with pixels; a
// WORKING_COPY there does not count. The lookup gives null for an unknown id, and any other kind
// of layer is refused.
bool canLiveWithoutOriginal(const ProjectImage &layer, const OriginalRemovalContext &context) {
    const QString kind = layer.layerKind();
    if (kind == QLatin1String("CROP") || kind == QLatin1String("WORKING_COPY"))
        return hasOwnPixels(layer);
    if (kind == QLatin1String("CAD")) {
        if (hasOwnPixels(layer))
            return true;
        const ProjectImage *background = context.layersById.value(layer.processingSourceLayerId());
        return background && background->layerKind() == QLatin1String("CROP") && hasOwnPixels(*background);
    }
    return false;
}

} // namespace

// Reasons are tested first because a blocked plan may list kept layers as well. The tree shows
// this label in square brackets and finds it again by the last " [", so the label must not contain
// that sequence.
QString OriginalRemovalPlan::statusLabel() const {
    if (!blockingReasons.isEmpty())
        return QStringLiteral("Удаление заблокировано");
    if (!keptLayers.isEmpty())
        return QStringLiteral("Можно удалить оригинал — слои сохранятся");
    return QStringLiteral("Можно удалить");
}

QString OriginalRemovalPlan::summaryText() const {
    QString text = statusLabel();
    if (!keptLayers.isEmpty())
        text += QStringLiteral("\nСохраняются без изменения координат и подложек:\n• ") +
                keptLayers.join(QStringLiteral("\n• "));
    if (!blockingReasons.isEmpty())
        text += QStringLiteral("\nПричины:\n• ") + blockingReasons.join(QStringLiteral("\n• "));
    return text;
}

void checkOriginalDependency(const ProjectImage &record, bool isPhoto, const OriginalRemovalContext &context,
                             OriginalRemovalPlan &plan) {
    const QString &originalId = context.originalId;
    // The photo's own references go away with it, so they cannot block its removal.
    if (isPhoto && record.id() == originalId)
        return;
    const QString label = recordLabel(record);
    const std::pair<QString, QString> references[] = {
        {kSourceImageKey, record.sourceImageId()},
        {QStringLiteral("processing_source_layer_id"), record.processingSourceLayerId()},
        {QStringLiteral("photo_underlay_layer_id"), record.photoUnderlayLayerId()},
        {QStringLiteral("synchronization_reference_layer_id"), record.synchronizationReferenceLayerId()},
    };
    for (const auto &[key, value] : references) {
        if (value.isEmpty())
            continue;
        // A dangling reference blocks the removal even when it has nothing to do with this photo.
        if (!context.knownIds.contains(value))
            plan.blockingReasons.append(label + QStringLiteral(": missing ") + key + QStringLiteral(" = ") + value);
        // A layer's source is the one link the removal may clear.
        if (value == originalId && !(key == kSourceImageKey && !isPhoto))
            plan.blockingReasons.append(label + QStringLiteral(": ") + key +
                                        QStringLiteral(" использует оригинал; автоматическая отвязка запрещена"));
    }
    // Without the empty test, an empty original id would match every layer that has no source.
    if (isPhoto || originalId.isEmpty() || record.sourceImageId() != originalId)
        return;
    // The label is added before the pixel check, so a layer that blocks the removal is listed as
    // kept too.
    plan.keptLayers.append(label);
    if (!canLiveWithoutOriginal(record, context))
        plan.blockingReasons.append(label + QStringLiteral(" — нет подтверждённой самостоятельной копии/Crop"));
}

OriginalRemovalPlan planOriginalRemoval(const CADProject &project, const QString &originalId) {
    OriginalRemovalPlan plan;
    OriginalRemovalContext context;
    context.originalId = originalId;
    // Counted rather than flagged: no match and two matches are both refused, since the photo to
    // remove must be unambiguous.
    int matches = 0;
    for (const ProjectImage &photo : project.images()) {
        noteIdentity(photo.id(), context.knownIds, plan);
        if (photo.id() == originalId)
            ++matches;
    }
    for (const ProjectImage &layer : project.layers()) {
        noteIdentity(layer.id(), context.knownIds, plan);
        // The context holds pointers to the layers, not copies, so it is good only while the layer
        // list stays unchanged.
        context.layersById.insert(layer.id(), &layer);
    }
    if (matches != 1 || originalId.isEmpty())
        plan.blockingReasons.append(QStringLiteral("Оригинал не найден однозначно: ") + originalId);
    for (const ProjectImage &photo : project.images())
        checkOriginalDependency(photo, true, context, plan);
    for (const ProjectImage &layer : project.layers())
        checkOriginalDependency(layer, false, context, plan);
    return plan;
}

bool applyOriginalRemoval(CADProject &project, const QString &originalId, QString *error) {
    if (error)
        error->clear();
    const OriginalRemovalPlan plan = planOriginalRemoval(project, originalId);
    if (!plan.isAllowed()) {
        if (error)
            *error = plan.summaryText();
        return false;
    }
    QList<ProjectImage> &photos = project.images();
    qsizetype index = -1;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (photos.at(i).id() == originalId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // Clearing the source link is enough: the plan refuses the removal when a layer names the
    // photo in any other reference.
    for (ProjectImage &layer : project.layers()) {
        if (layer.sourceImageId() == originalId)
            layer.setSourceImageId(QString());
    }
    photos.removeAt(index);
    // The saved view is dropped only together with the active photo; a view saved for a layer or
    // another photo stays.
    if (!project.activeImageIsLayer() && project.activeImageId() == originalId) {
        project.setActiveImageId(QString());
        project.clearSavedView();
    }
    return true;
}
