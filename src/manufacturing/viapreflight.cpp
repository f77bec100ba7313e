/*
 * Checks that the VIAs joined by a link sit on their MASTER and share its drill, and turns the
 * findings into table records. The main check first gathers VIAs by group and link, then compares
 * stored links with that geometry, looks for incomplete or doubled links, measures each member
 * against its MASTER in several threads, and finally sorts the records worst first. Problems tied
 * to an object become records with status 0 (exact), 1 (to check) or 2 (error); what cannot be
 * measured becomes an internal error text. Drill overlaps found elsewhere are put into the same
 * form, so the helpers at the end can judge both results alike.
 */
#include "viapreflight.h"

#include "objectidentity.h"
#include "perftrace.h"
#include "sidebyside.h"
#include "vialinks.h"

#include <QHash>
#include <QLineF>
#include <QMap>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Gerber {

namespace {

// Stands between group and link in a key. Without it, group "ab" with link "c" and group "a" with
// link "bc" would share the key "abc".
constexpr QChar kUnitSeparator(0x001F);
// The extra 0.000001 mm in both limits lets a deviation of 0.025 or 0.05 that rounding has pushed
// slightly up stay in the better class.
constexpr double kExactMillimeters = 0.025001;
constexpr double kCheckMillimeters = 0.050001;
// Links per part when the links' members are checked side by side.
constexpr qsizetype kLinksPerPart = 256;

// std::stable_sort's order with the work side by side: runs of the items sorted each on its own, then neighbouring
// runs merged, level by level (a merge keeps the left run's item first on a tie, as the one sort keeps the earlier).
constexpr size_t kItemsPerSortedRun = 512;
constexpr size_t kMostSortedRuns = 8;

// Sorts like one stable sort. The comparison is called from several threads at once, so it may
// only read shared data.
template <typename T, typename Less> void stableSortSideBySide(std::vector<T> &items, Less less) {
    // Fewer than 1024 items make fewer than two runs and are sorted directly. 2000 items make 3
    // runs with bounds 0, 666, 1333 and 2000.
    const size_t runs = std::min(kMostSortedRuns, items.size() / kItemsPerSortedRun);
    if (runs < 2) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bounds(runs + 1);
    for (size_t r = 0; r <= runs; ++r)
        bounds[r] = items.size() * r / runs;
    const auto at = [&items, &bounds](size_t run) { return items.begin() + std::ptrdiff_t(bounds[run]); };
    SideBySide::forEach(qsizetype(runs),
                        [&](qsizetype r) { std::stable_sort(at(size_t(r)), at(size_t(r) + 1), less); });
    // With 3 runs, width 1 merges runs 0 and 1 and leaves run 2 alone; width 2 then merges that
    // pair with run 2. The merges of one level touch separate ranges and can run together, but a
    // level needs the one before it finished.
    for (size_t width = 1; width < runs; width *= 2) {
        std::vector<size_t> lefts;
        for (size_t r = 0; r + width < runs; r += 2 * width)
            lefts.push_back(r);
        SideBySide::forEach(qsizetype(lefts.size()), [&](qsizetype k) {
            const size_t r = lefts[size_t(k)];
            // The last pair can have a right part shorter than the width, so its end is held at
            // the last bound.
            std::inplace_merge(at(r), at(r + width), at(std::min(runs, r + 2 * width)), less);
        });
    }
}

// Points into the project's own lists, so it holds only while those lists stay unchanged.
struct Member {
    const ProjectImage *layer = nullptr;
    const CADVia *via = nullptr;
};

QPointF viaPixel(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

bool finitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Subtracting the mapped origin takes the translation out, so a transform that turns, moves and
// doubles gives 2. Only the x direction is measured.
double unitLength(const QTransform &transform) {
    return QLineF(transform.map(QPointF(0, 0)), transform.map(QPointF(1, 0))).length();
}

QString number6(double value) {
    return QString::number(value, 'f', 6);
}

// The project's layers and VIAs by id, as findLayerById and findViaById answer them (the first with the id), for
// walks that ask once per VIA: a layer's table is made when the walk first asks about that layer.
class ProjectLookup {
public:
    // The tables hold addresses of layers and VIAs and are keyed by layer address. The project
    // must outlive the lookup and must not change its lists meanwhile.
    explicit ProjectLookup(const CADProject &project) : m_project(project) {
        const QList<ProjectImage> &layers = project.layers();
        m_layers.reserve(layers.size());
        // Walked backwards, so that the first layer of an id is the one kept.
        for (qsizetype i = layers.size() - 1; i >= 0; --i)
            m_layers.insert(layers.at(i).id(), &layers.at(i));
    }

    const ProjectImage *layer(const QString &id) const { return m_layers.value(id, nullptr); }

    // Makes every layer's table of VIAs, after which viaOf may be asked from several threads at once.
    void prepareVias() {
        // Asked for its side effect, the table; the answer for the empty id is dropped.
        for (const ProjectImage &layer : m_project.layers())
            via(layer, QString());
    }
    // Builds nothing, which is what allows shared use. A layer whose table has not been made yet
    // answers null, the same as an unknown id.
    const CADVia *viaOf(const ProjectImage &layer, const QString &id) const {
        const auto vias = m_vias.constFind(&layer);
        return vias == m_vias.cend() ? nullptr : vias->value(id, nullptr);
    }

    // Makes the table on the first question and so changes m_vias; it must not run while other
    // threads read.
    const CADVia *via(const ProjectImage &layer, const QString &id) {
        QHash<QString, const CADVia *> &vias = m_vias[&layer];
        if (vias.isEmpty() && !layer.vias().isEmpty()) {
            const QList<CADVia> &list = layer.vias();
            vias.reserve(list.size());
            // A later insert replaces an earlier one, so the backward walk leaves the first VIA of
            // a repeated id in the table.
            for (qsizetype i = list.size() - 1; i >= 0; --i)
                vias.insert(list.at(i).id, &list.at(i));
        }
        return vias.value(id, nullptr);
    }

    // The footprint pad of a component on the layer whose stable pad id this is: the last one in project order.
    struct PlacedPad {
        const ComponentLibrary::ComponentInstance *instance = nullptr;
        const ComponentLibrary::FootprintPad *pad = nullptr;
    };
    PlacedPad componentPad(const ProjectImage &layer, const QString &componentPadId) {
        auto found = m_pads.find(&layer);
        // Tested by presence, not by content, so a layer without components is not searched again
        // on each call.
        if (found == m_pads.end()) {
            QHash<QString, PlacedPad> pads;
            for (const ComponentLibrary::ComponentInstance &instance : m_project.componentInstances()) {
                if (instance.layer_id != layer.id())
                    continue;
                for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads)
                    pads.insert(makeComponentPadId(instance.id, pad.id), PlacedPad{&instance, &pad});
            }
            found = m_pads.insert(&layer, pads);
        }
        // An unknown pad gives a PlacedPad with both pointers null.
        return found.value().value(componentPadId);
    }

private:
    const CADProject &m_project;
    QHash<QString, const ProjectImage *> m_layers;
    QHash<const ProjectImage *, QHash<QString, const CADVia *>> m_vias;
    QHash<const ProjectImage *, QHash<QString, PlacedPad>> m_pads;
};

} // namespace

const ProjectImage *findLayerById(const CADProject &project, const QString &id) {
    for (const ProjectImage &layer : project.layers()) {
        if (layer.id() == id)
            return &layer;
    }
    return nullptr;
}

const CADVia *findViaById(const ProjectImage &layer, const QString &id) {
    for (const CADVia &via : layer.vias()) {
        if (via.id == id)
            return &via;
    }
    return nullptr;
}

QString layerDisplayName(const ProjectImage &layer) {
    // A name of blanks only falls back to the id; any other name is returned with its blanks kept.
    return layer.name().trimmed().isEmpty() ? layer.id() : layer.name();
}

ManufacturingCheckRecord makeViaCheckRecord(const ProjectImage &layer, const CADVia &via, const QString &linkId,
                                            qint32 kind, const QString &message) {
    ManufacturingCheckRecord record;
    record.linkId = linkId;
    record.layerId = layer.id();
    record.layerName = layerDisplayName(layer);
    record.objectId = via.id;
    record.masterPixel = viaPixel(via);
    // These records report a broken link and not an offset, so both positions are the VIA's own
    // center.
    record.objectPixel = record.masterPixel;
    record.millimetersPerPixel = layer.millimetersPerPixel();
    record.copperDiameter = viaCopperDiameterMillimeters(via, record.millimetersPerPixel);
    record.drillDiameter = via.drill_diameter_mm;
    record.kind = kind;
    record.message = message;
    record.status = 2;
    return record;
}

// The stages depend on their order: grouping feeds the two link checks, the shared tables must be
// complete before the threads start, and the sort needs the records of all stages. Nothing in the
// project is changed.
ViaPreflightResult runViaManufacturingPreflight(const CADProject &project) {
    PerfTrace trace("manufacturing.preflight", 0.0);
    ViaPreflightResult result;
    ProjectLookup lookup(project);

    // The VIAs of each link key, gathered by a table and then taken in key order.
    std::vector<std::pair<QString, QList<Member>>> members;
    {
        // Holds positions in members, not pointers, because growing the vector may move its
        // entries. The sort below makes these positions stale, so the table ends with this block.
        QHash<QString, size_t> slot;
        for (const ProjectImage &layer : project.layers()) {
            // Layers that are not CAD or belong to no group cannot take part in a link. Trimming
            // here and in the lookup of stored links must match, or equal ids would miss each
            // other.
            const QString group = layer.synchronizationGroupId().trimmed();
            if (layer.layerKind() != QLatin1String("CAD") || group.isEmpty())
                continue;
            for (const CADVia &via : layer.vias()) {
                const QString link = via.inter_layer_link_id.trimmed();
                if (link.isEmpty())
                    continue;
                QString key = group + kUnitSeparator + link;
                const auto found = slot.constFind(key);
                if (found != slot.cend()) {
                    members[*found].second.append({&layer, &via});
                } else {
                    // Must come before the next line: the size is still the index of the coming
                    // entry, and the key is moved away there.
                    slot.insert(key, members.size());
                    members.emplace_back(std::move(key), QList<Member>{{&layer, &via}});
                }
            }
        }
        // The keys are unique, so an unstable sort still gives one fixed order. membersOf()
        // searches by halving and relies on it.
        std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    // Counts the group and link pairs found on VIAs; a stored link without any VIA is not in it.
    result.linkCount = qint32(members.size());
    const auto membersOf = [&members](const QString &key) -> const QList<Member> * {
        const auto found = std::lower_bound(members.cbegin(), members.cend(), key,
                                            [](const auto &entry, const QString &k) { return entry.first < k; });
        return found != members.cend() && found->first == key ? &found->second : nullptr;
    };

    for (const ViaLinking::Link &link : project.viaLinks()) {
        const QList<Member> *listed =
            membersOf(link.synchronization_group_id.trimmed() + kUnitSeparator + link.id.trimmed());
        const QList<Member> found = listed ? *listed : QList<Member>();
        // No VIA is left to hang a record on, so this becomes an internal error, which also
        // forbids continuing.
        if (found.isEmpty()) {
            result.internalErrors.append(QStringLiteral("Stored synchronized VIA link '") + link.id +
                                         QStringLiteral("' has no remaining VIA geometry. Remove the stale link "
                                                        "metadata before Gerber generation."));
            continue;
        }
        // Layer and VIA must match in the same member; a VIA with the right id on another layer is
        // not the MASTER.
        const bool masterPresent = std::any_of(found.cbegin(), found.cend(), [&](const Member &member) {
            return member.layer->id() == link.master_layer_id && member.via->id == link.master_via_id;
        });
        if (!masterPresent) {
            // The first remaining VIA carries the record, while the MASTER fields keep the stored
            // ids that could not be found.
            ManufacturingCheckRecord record = makeViaCheckRecord(
                *found.first().layer, *found.first().via, link.id, ViaStoredMasterMissing,
                QStringLiteral("Сохранённый MASTER отсутствует. Назначьте существующую VIA как MASTER либо отмените и "
                               "создайте связь заново."));
            record.masterLayerId = link.master_layer_id;
            record.masterObjectId = link.master_via_id;
            result.records.append(record);
        }
    }

    for (const auto &[key, list] : members) {
        const QString linkId = list.first().via->inter_layer_link_id.trimmed();
        // Decided by the number of VIAs. Two VIAs on the same single layer pass this test and are
        // reported below as doubled.
        if (list.size() == 1) {
            result.records.append(makeViaCheckRecord(*list.first().layer, *list.first().via, linkId, ViaLinkOnOneLayer,
                                                     QStringLiteral("Связь содержит VIA только одного CAD-слоя. "
                                                                    "Завершите распространение на второй слой либо "
                                                                    "отмените связь.")));
            continue;
        }
        // A link has a member or two per layer: the layers before each member are looked through in turn.
        for (qsizetype m = 0; m < list.size(); ++m) {
            const Member &member = list.at(m);
            const bool seen = std::any_of(list.cbegin(), list.cbegin() + m, [&member](const Member &earlier) {
                return earlier.layer->id() == member.layer->id();
            });
            // The first VIA of a layer is not reported: members on layers A, A and B give one
            // record, for the second A.
            if (seen)
                result.records.append(makeViaCheckRecord(
                    *member.layer, *member.via, linkId, ViaSeveralOnOneLayer,
                    QStringLiteral("В одном CAD-слое несколько VIA используют одну физическую связь. Назначьте им "
                                   "разные связи или удалите дубль.")));
        }
    }

    // What each member's check reads of its layer, worked out once per layer rather than once per VIA, for every
    // layer before the checks (which may then read it from several threads).
    struct LayerFacts {
        QTransform transform;
        QTransform inverse;
        bool invertible = false;
        double unit = 0.0;
        QString name;
    };
    std::unordered_map<const ProjectImage *, LayerFacts> facts;
    for (const ProjectImage &layer : project.layers()) {
        LayerFacts made;
        made.transform = layer.synchronizationTransform();
        // For a singular transform Qt's inverted() returns the identity, which looks usable. The
        // checks therefore ask this flag before they use the inverse.
        made.invertible = made.transform.isInvertible();
        made.inverse = made.transform.inverted();
        made.unit = unitLength(made.transform);
        made.name = layerDisplayName(layer);
        facts.emplace(&layer, std::move(made));
    }
    // Each project layer has an entry by now, so at() finds it and, unlike operator[], adds
    // nothing while threads read.
    const auto factsAt = [&facts](const ProjectImage &layer) -> const LayerFacts & { return facts.at(&layer); };
    // Each link's members are checked on their own: the links are checked in parts side by side, and the parts'
    // records and errors joined in link order. The tables the checks read are all made first.
    struct LinkChecks {
        QList<ManufacturingCheckRecord> records;
        QStringList errors;
    };
    // Must run before the parts start, since viaOf() cannot fill a missing table.
    lookup.prepareVias();
    // Writes to nothing but its own output, so links can be checked at the same time. A MASTER
    // that cannot be used ends the link with one error; a bad target costs only that member.
    const auto checkLink = [&](const ViaLinking::Link &link, LinkChecks &out) {
        const ProjectImage *masterLayer = lookup.layer(link.master_layer_id);
        const CADVia *masterVia = masterLayer ? lookup.viaOf(*masterLayer, link.master_via_id) : nullptr;
        if (!masterVia) {
            out.errors.append(QStringLiteral("Cannot resolve MASTER geometry for synchronized VIA link '") + link.id +
                              QStringLiteral("'."));
            return;
        }
        const QTransform masterTransform = masterLayer->synchronizationTransform();
        const double masterLength = unitLength(masterTransform);
        // Millimeters per unit of the common coordinates. A MASTER layer with 0.01 mm per pixel
        // whose transform stretches a pixel to 2 units gives 0.005. A length of 0 or NaN becomes 0
        // and is refused next.
        const double scale = masterLength > 0.0 ? masterLayer->millimetersPerPixel() / masterLength : 0.0;
        if (!std::isfinite(scale) || scale <= 0.0) {
            out.errors.append(QStringLiteral("MASTER CAD layer '") + masterLayer->id() +
                              QStringLiteral("' has no valid synchronized calibration for VIA link '") + link.id +
                              QStringLiteral("'."));
            return;
        }
        const QPointF masterCenter = masterTransform.map(viaPixel(*masterVia));
        if (!finitePoint(masterCenter)) {
            out.errors.append(QStringLiteral("MASTER center is invalid for synchronized VIA link '") + link.id +
                              QStringLiteral("'."));
            return;
        }
        const QTransform calibration = masterLayer->synchronizedDirectionalCalibration();
        const double masterCopper = viaCopperDiameterMillimeters(*masterVia, masterLayer->millimetersPerPixel());
        for (const ViaLinking::Member &entry : link.members) {
            // The MASTER is the reference and would give a useless record with distance 0.
            if (entry.layer_id == link.master_layer_id && entry.via_id == link.master_via_id)
                continue;
            const ProjectImage *layer = lookup.layer(entry.layer_id);
            const CADVia *via = layer ? lookup.viaOf(*layer, entry.via_id) : nullptr;
            if (!via) {
                out.errors.append(QStringLiteral("Cannot resolve target geometry for synchronized VIA "
                                                 "link '") +
                                  link.id + QStringLiteral("'."));
                continue;
            }
            const LayerFacts &layerFacts = factsAt(*layer);
            const QTransform &transform = layerFacts.transform;
            if (!layerFacts.invertible) {
                out.errors.append(QStringLiteral("CAD layer '") + layer->id() +
                                  QStringLiteral("' has a non-invertible synchronization transform."));
                continue;
            }
            const QPointF target = transform.map(viaPixel(*via));
            const QPointF difference = target - masterCenter;
            // Mapping the origin too and subtracting it leaves only the directional part of the
            // calibration, as an offset must not be shifted by a translation.
            const QPointF corrected = calibration.map(difference) - calibration.map(QPointF(0, 0));
            // With an identity calibration, an offset of (6, 8) units at 0.005 mm per unit gives
            // 10 * 0.005 = 0.05 mm, which ends up as status 1.
            const double deviation = scale * std::hypot(corrected.x(), corrected.y());
            // Also protects the sort at the end, where a NaN distance would leave the comparison
            // without a consistent order.
            if (!std::isfinite(deviation)) {
                out.errors.append(QStringLiteral("VIA link '") + link.id +
                                  QStringLiteral("' has an invalid synchronization residual."));
                continue;
            }
            // Brings the MASTER center into this layer's own pixels, so that it can be set beside
            // the pixel of the VIA.
            const QPointF masterPixel = layerFacts.inverse.map(masterCenter);
            if (!finitePoint(masterPixel)) {
                out.errors.append(QStringLiteral("VIA link '") + link.id +
                                  QStringLiteral("' has an invalid projected target center on CAD layer '") +
                                  layer->id() + QStringLiteral("'."));
                continue;
            }
            // Back from common units to this layer's pixels: 0.005 mm per unit and 4 units per
            // pixel give 0.02 mm per pixel.
            const double layerScale = scale * layerFacts.unit;
            if (!std::isfinite(layerScale) || layerScale <= 0.0) {
                out.errors.append(QStringLiteral("CAD layer '") + layer->id() +
                                  QStringLiteral("' has no valid synchronized target scale for VIA link '") + link.id +
                                  QStringLiteral("'."));
                continue;
            }
            ManufacturingCheckRecord record;
            record.linkId = link.id;
            record.masterLayerId = masterLayer->id();
            record.masterLayerName = factsAt(*masterLayer).name;
            record.masterObjectId = masterVia->id;
            record.layerId = layer->id();
            record.layerName = layerFacts.name;
            record.objectId = via->id;
            record.kind = ViaCenterAgainstMaster;
            record.masterPixel = masterPixel;
            record.objectPixel = viaPixel(*via);
            // The plain offset in millimeters; the directional calibration goes into the distance
            // only.
            record.deltaMillimeters = difference * scale;
            record.distanceMillimeters = deviation;
            record.millimetersPerPixel = layerScale;
            // Copper and drill in the record are those of the MASTER, not of the checked VIA.
            record.copperDiameter = masterCopper;
            record.drillDiameter = masterVia->drill_diameter_mm;
            // Both limits belong to the better class. An exact record keeps an empty message,
            // which the drill check below relies on.
            if (deviation <= kExactMillimeters) {
                record.status = 0;
            } else if (deviation <= kCheckMillimeters) {
                record.status = 1;
                record.moveToMaster = true;
                record.message = QStringLiteral("Центр VIA требует ручной проверки относительно MASTER.");
            } else {
                record.status = 2;
                record.moveToMaster = true;
                record.message = QStringLiteral("Центр VIA выходит за максимальный допуск MASTER.");
            }
            const double masterDrill = masterVia->drill_diameter_mm;
            const double drill = via->drill_diameter_mm;
            // A drill that is missing or not finite on either side is not compared here. The 1e-6
            // mm margin ignores rounding in stored diameters.
            if (std::isfinite(masterDrill) && masterDrill > 0.0 && std::isfinite(drill) && drill > 0.0 &&
                std::abs(masterDrill - drill) > 1e-6) {
                const QString text = QStringLiteral("Диаметр отверстия отличается от MASTER: %1 мм вместо %2 мм. "
                                                    "Исправьте диаметр в свойствах VIA.")
                                         .arg(QString::number(drill, 'f', 3), QString::number(masterDrill, 'f', 3));
                // Takes over kind and status even when the center is exact, since 0.4 mm against
                // 0.5 mm is an error wherever the VIA lies. moveToMaster stays as the center check
                // left it, and a center message is kept in front of the drill text.
                record.kind = ViaDrillDiffersFromMaster;
                record.status = 2;
                record.message = record.message.isEmpty() ? text : record.message + QLatin1Char(' ') + text;
            }
            out.records.append(record);
        }
    };
    const QList<ViaLinking::Link> links = rebuildViaLinkIndex(project.layers(), project.viaLinks());
    // Rounded up, so 600 links make 3 parts of 256, 256 and 88, and no links make none.
    const qsizetype parts = (links.size() + kLinksPerPart - 1) / kLinksPerPart;
    // Sized before the threads start: each part writes to its own element, which needs no lock and
    // no growth.
    std::vector<LinkChecks> checks(static_cast<size_t>(parts));
    SideBySide::forEach(parts, [&](qsizetype part) {
        const qsizetype end = std::min(links.size(), (part + 1) * kLinksPerPart);
        for (qsizetype k = part * kLinksPerPart; k < end; ++k)
            checkLink(links.at(k), checks[size_t(part)]);
    });
    qsizetype checked = result.records.size();
    for (const LinkChecks &part : checks)
        checked += part.records.size();
    result.records.reserve(checked);
    for (LinkChecks &part : checks) {
        // Joined by part number and not by finishing time, so repeated runs give the same order of
        // errors and records.
        result.internalErrors += part.errors;
        for (ManufacturingCheckRecord &record : part.records)
            result.records.append(std::move(record));
        // Only moved-from records are left here.
        part.records.clear();
    }

    // Worst first; the records are large, so their positions are sorted and each record is moved once.
    // The few layer ids are ranked once in their text order, so that records are told apart by a number there.
    const QList<ManufacturingCheckRecord> &records = result.records;
    QStringList layerIds;
    {
        QSet<QString> seen;
        for (const ManufacturingCheckRecord &record : records) {
            if (!seen.contains(record.layerId)) {
                seen.insert(record.layerId);
                layerIds.append(record.layerId);
            }
        }
        std::sort(layerIds.begin(), layerIds.end());
    }
    // Ids "B" and "A" get ranks 1 and 0, so comparing ranks gives the same order as comparing the
    // ids.
    QHash<QString, qsizetype> rankOfLayer;
    for (qsizetype r = 0; r < layerIds.size(); ++r)
        rankOfLayer.insert(layerIds.at(r), r);
    // The keys side by side in one array: the sort reads a record itself only where status, deviation and layer tie.
    struct SortKey {
        qint32 status = 0;
        double distance = 0.0;
        qsizetype layer = 0;
        qsizetype record = 0;
    };
    std::vector<SortKey> keys(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ManufacturingCheckRecord &record = records.at(i);
        keys[size_t(i)] = {record.status, record.distanceMillimeters, rankOfLayer.value(record.layerId), i};
    }
    // Status 2 with 0.06 mm comes before status 2 with 0, and that before status 1 with 0.05 mm.
    // Records equal in all four values keep the order in which the stages added them.
    stableSortSideBySide(keys, [&records](const SortKey &a, const SortKey &b) {
        if (a.status != b.status)
            return a.status > b.status;
        if (a.distance != b.distance)
            return a.distance > b.distance;
        if (a.layer != b.layer)
            return a.layer < b.layer;
        return records.at(a.record).objectId < records.at(b.record).objectId;
    });
    QList<ManufacturingCheckRecord> sorted;
    sorted.reserve(records.size());
    // Each position occurs in exactly one key, so no record is taken twice.
    for (const SortKey &key : keys)
        sorted.append(std::move(result.records[key.record]));
    result.records = std::move(sorted);
    return result;
}

namespace {

// Where the hole's object lies on its layer: the VIA that made it, or the footprint pad.
void locateHoleSource(ProjectLookup &lookup, const DrillHole &hole, ManufacturingCheckRecord &record) {
    const ProjectImage *layer = lookup.layer(hole.sourceLayerId);
    if (!layer)
        return;
    if (hole.kind == DrillKind::Via) {
        if (const CADVia *via = lookup.via(*layer, hole.sourceObjectId)) {
            record.objectPixel = viaPixel(*via);
            record.linkId = via->inter_layer_link_id;
        }
        return;
    }
    // The pad center is in millimeters and needs a usable scale to become a pixel. The negated
    // test also catches NaN.
    if (!(layer->millimetersPerPixel() > 0.0))
        return;
    const ProjectLookup::PlacedPad placed = lookup.componentPad(*layer, hole.sourceObjectId);
    // Instance and pad are set together, so testing one is enough.
    if (!placed.instance)
        return;
    record.componentInstanceId = placed.instance->id;
    record.objectPixel = layer->mapMillimetersToPixel(mapFootprintPadCenterToBoard(*placed.instance, *placed.pad));
}

QString holeLayerName(ProjectLookup &lookup, const DrillHole &hole) {
    const ProjectImage *layer = lookup.layer(hole.sourceLayerId);
    // A layer that is not in the project is shown by its id instead of a name.
    return layer ? layerDisplayName(*layer) : hole.sourceLayerId;
}

// An overlap has no MASTER, so the MASTER fields carry the other hole of the pair.
ManufacturingCheckRecord overlapRow(ProjectLookup &lookup, const DrillOverlap &overlap, const DrillHole &self,
                                    const DrillHole &other) {
    ManufacturingCheckRecord record;
    record.kind = ViaDrillOverlap;
    record.status = 2;
    record.layerId = self.sourceLayerId;
    record.layerName = holeLayerName(lookup, self);
    record.objectId = self.sourceObjectId;
    record.masterLayerId = other.sourceLayerId;
    record.masterLayerName = holeLayerName(lookup, other);
    record.masterObjectId = other.sourceObjectId;
    // The sign depends on which hole is self: centers at X 1.0 and 1.3 give -0.3 in one row and
    // 0.3 in the other. The distance is shared by both rows.
    record.deltaMillimeters = self.center - other.center;
    record.distanceMillimeters = overlap.centerDistance;
    record.drillDiameter = self.diameter;
    locateHoleSource(lookup, self, record);
    record.message = QStringLiteral("Пересечение сверлений: %1 ↔ %2. Ø %3 / %4 мм; расстояние центров %5 мм; "
                                    "перекрытие %6 мм. Координаты выбранного отверстия Gerber: X%7 Y%8 мм. Проверьте "
                                    "связь VIA или положение объектов. Автообъединение отключено.")
                         .arg(self.sourceObjectId, other.sourceObjectId, number6(self.diameter),
                              number6(other.diameter), number6(overlap.centerDistance), number6(overlap.overlap),
                              number6(self.center.x()), number6(self.center.y()));
    return record;
}

} // namespace

ViaPreflightResult describeDrillOverlaps(const CADProject &project, const DrillOverlapList &overlaps) {
    ViaPreflightResult result;
    ProjectLookup lookup(project);
    // Put among the internal errors, the notice keeps preflightAllowsContinue() false while
    // overlaps may remain unlisted.
    if (overlaps.truncated)
        result.internalErrors.append(QStringLiteral("Показаны первые пересечения сверлений. После исправления "
                                                    "повторите проверку для оставшихся объектов."));
    for (const DrillOverlap &overlap : overlaps.overlaps) {
        // Each pair gives two rows with the roles swapped, so that either hole can be picked in
        // the table. Both have status 2 and count as errors.
        result.records.append(overlapRow(lookup, overlap, overlap.first, overlap.second));
        result.records.append(overlapRow(lookup, overlap, overlap.second, overlap.first));
    }
    return result;
}

// Differs from preflightAllowsContinue() for status 1: with such records alone the result needs a
// look, yet continuing is allowed. With exact records alone it needs none.
bool preflightNeedsReview(const ViaPreflightResult &result) {
    return !result.internalErrors.isEmpty() || countRecordsToCheck(result.records) > 0 ||
           countErrorRecords(result.records) > 0;
}

// An empty result passes, since there is neither an internal error nor a record of status 2.
bool preflightAllowsContinue(const ViaPreflightResult &result) {
    return result.internalErrors.isEmpty() && countErrorRecords(result.records) == 0;
}

int countExactRecords(const QList<ManufacturingCheckRecord> &records) {
    return int(std::count_if(records.cbegin(), records.cend(), [](const auto &r) { return r.status == 0; }));
}

int countRecordsToCheck(const QList<ManufacturingCheckRecord> &records) {
    return int(std::count_if(records.cbegin(), records.cend(), [](const auto &r) { return r.status == 1; }));
}

int countErrorRecords(const QList<ManufacturingCheckRecord> &records) {
    return int(std::count_if(records.cbegin(), records.cend(), [](const auto &r) { return r.status == 2; }));
}

} // namespace Gerber
