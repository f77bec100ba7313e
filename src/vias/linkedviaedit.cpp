/*
 * Checks new copper and hole sizes for one VIA and plans the edit without writing to a layer. The
 * checks go from the layer and the sizes to the other VIAs of the link, and the first failure ends
 * them through refused. A successful plan holds the new radius, the hole and the previous drills
 * of the other VIAs that must change.
 */
#include "linkedviaedit.h"

#include <QSet>

#include <cmath>

namespace ViaEditing {

namespace {

// Returns a fresh edit with ok false, so a half-filled plan never reaches the caller.
LinkedViaEdit refused(QString *error, const QString &text) {
    if (error)
        *error = text;
    return LinkedViaEdit();
}

QString layerLabel(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

} // namespace

LinkedViaEdit applyLinkedViaEdit(const ProjectImage &layer, int viaIndex, double outerCopperMillimeters,
                                 double finishedHoleMillimeters, const QList<ProjectImage> *layers, QString *error) {
    if (error)
        error->clear();
    if (layer.layerKind() != QLatin1String("CAD") || layer.isLocked() || viaIndex < 0 ||
        viaIndex >= layer.vias().size())
        return refused(error, QStringLiteral("VIA недоступна для редактирования."));
    const double millimetersPerPixel = layer.millimetersPerPixel();
    if (!std::isfinite(millimetersPerPixel) || !(millimetersPerPixel > 0.0))
        return refused(error, QStringLiteral("Сначала откалибруйте CAD-слой."));
    const double copper = outerCopperMillimeters;
    const double hole = finishedHoleMillimeters;
    // Copper needs no lower limit of its own, because it must exceed a hole of at least 0.001.
    // Copper 0.6 with hole 0.3 passes; 0.3 with 0.3 is refused.
    if (!std::isfinite(copper) || !std::isfinite(hole) || copper > 1000.0 || hole < 0.001 || !(hole < copper))
        return refused(error,
                       QStringLiteral("Диаметр отверстия должен быть не меньше 0,001 мм и меньше наружной меди."));
    LinkedViaEdit edit;
    // Halves the diameter and converts it to pixels: 0.6 mm at 0.05 mm per pixel gives 0.6 / 0.1 =
    // 6. An extreme scale can still overflow or round to zero, hence the check that follows.
    edit.radiusPixels = copper / (2.0 * millimetersPerPixel);
    if (!std::isfinite(edit.radiusPixels) || !(edit.radiusPixels > 0.0))
        return refused(error, QStringLiteral("Невозможно преобразовать диаметр в координаты слоя."));
    edit.finishedHole = hole;
    edit.linkViaCount = 1;
    const QString linkId = layer.vias().at(viaIndex).inter_layer_link_id;
    // A VIA without a link concerns its own layer alone, so `layers` may be null here.
    if (linkId.isEmpty()) {
        edit.ok = true;
        return edit;
    }
    if (!layers)
        return refused(error, QStringLiteral("Для изменения связанной VIA нужен контекст слоёв проекта."));

    // Starts with the edited layer, so a second VIA of the link there is refused like two on any
    // other layer.
    QSet<QString> seen{layer.id()};
    for (const ProjectImage &other : *layers) {
        if (other.layerKind() != QLatin1String("CAD") ||
            other.synchronizationGroupId() != layer.synchronizationGroupId())
            continue;
        const QList<CADVia> &vias = other.vias();
        for (int v = 0; v < vias.size(); ++v) {
            const CADVia &member = vias.at(v);
            // The edited VIA is recognised by layer id and index, not by address, so `layer` may
            // be a copy of the list's element.
            if (member.inter_layer_link_id != linkId || (other.id() == layer.id() && v == viaIndex))
                continue;
            if (seen.contains(other.id()))
                return refused(error,
                               QStringLiteral("В одном слое две VIA используют одну связь. Сначала исправьте связь."));
            seen.insert(other.id());
            ++edit.linkViaCount;
            const double memberCopper = viaCopperDiameterMillimeters(member, other.millimetersPerPixel());
            // The shared hole must fit each member's own copper: a 0.5 hole is refused if one
            // layer has only 0.4.
            if (!std::isfinite(memberCopper) || hole >= memberCopper)
                return refused(error, QStringLiteral("Слой «%1», VIA %2: отверстие %3 мм не помещается в медь %4 мм. "
                                                     "Сначала увеличьте медь на этом слое или уменьшите отверстие.")
                                          .arg(layerLabel(other), member.id, QString::number(hole, 'f', 6),
                                               QString::number(memberCopper, 'f', 6)));
            // Comes before the lock check: a locked layer whose VIA already has this drill does
            // not block the edit. Such a VIA is counted but gets no entry.
            if (member.drill_diameter_mm == hole)
                continue;
            if (other.isLocked())
                return refused(
                    error,
                    QStringLiteral("Связанный слой «%1» заблокирован. Изменения не применены.").arg(layerLabel(other)));
            // Stores the drill before the edit: going from 0.3 to 0.4 records 0.3, while the new
            // value is in finishedHole.
            edit.memberDrills.append(LinkedViaDrillEntry{other.id(), member.id, linkId, other.synchronizationGroupId(),
                                                         member.drill_diameter_mm});
        }
    }
    edit.ok = true;
    return edit;
}

} // namespace ViaEditing
