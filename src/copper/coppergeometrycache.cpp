#include "coppergeometrycache.h"

#include "polygonboolean.h"
#include "uniformgrid.h"

CopperOutlineEntry &cachedAreaOutlinePath(CopperGeometryCache &cache, const CopperArea &area) {
    auto it = cache.outlines.find(area.id);
    if (it != cache.outlines.end())
        return *it;
    CopperOutlineEntry entry;
    entry.path = cache.transform.map(CopperArea::outlinePath(area));
    entry.bounds = entry.path.boundingRect();
    entry.region = CopperGeometry::regionFromPath(entry.path, kFillFlatnessMillimeters);
    return *cache.outlines.insert(area.id, entry);
}

const CopperGeometry::Region &cachedStrokedPath(CopperOutlineEntry &entry, double clearance) {
    auto it = entry.grown.find(clearance);
    if (it == entry.grown.end())
        it = entry.grown.insert(clearance,
                                CopperGeometry::grow(entry.region, clearance + 0.002, kFillFlatnessMillimeters));
    return *it;
}

int unionFindRoot(QList<int> &parents, int i) {
    while (parents.at(i) != i) {
        parents[i] = parents.at(parents.at(i));
        i = parents.at(i);
    }
    return i;
}

LayerContactAnalysis analyseLayerContacts(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                          const QList<ViaLinking::Link> &viaLinks,
                                          const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    LayerContactAnalysis analysis;
    analysis.error = collectCopperContacts(layer, layers, viaLinks, componentInstances, analysis.contacts);
    if (!analysis.error.isEmpty()) {
        analysis.contacts.clear();
        return analysis;
    }
    const QList<CopperContact> &contacts = analysis.contacts;
    const int n = int(contacts.size());
    QList<QRectF> boxes;
    boxes.reserve(n);
    analysis.copper.reserve(n);
    for (const CopperContact &contact : contacts) {
        boxes.append(contact.bounds);
        analysis.copper.append(CopperGeometry::regionFromPath(contact.copperPath, kFillFlatnessMillimeters));
    }

    QList<int> parents(n);
    QList<QString> nets(n);
    QList<bool> conflict(n, false);
    for (int i = 0; i < n; ++i) {
        parents[i] = i;
        nets[i] = contacts.at(i).net;
    }
    // The grid hands back every earlier contact whose box may meet this one, in ascending order, so the pairs
    // are met exactly as the plain loop over k = 0 .. i - 1 meets the pairs that touch.
    const UniformGrid grid(boxes);
    for (int i = 0; i < n; ++i) {
        if (contacts.at(i).passage)
            continue;
        for (int k : grid.candidates(boxes.at(i))) {
            if (k >= i)
                break;
            if (contacts.at(k).passage || !boxes.at(i).intersects(boxes.at(k)))
                continue;
            if (!CopperGeometry::regionsIntersect(analysis.copper.at(i), analysis.copper.at(k)))
                continue;
            const int p = unionFindRoot(parents, i);
            const int q = unionFindRoot(parents, k);
            if (p == q)
                continue;
            if (!nets.at(p).isEmpty() && !nets.at(q).isEmpty() && nets.at(p) != nets.at(q)) {
                analysis.conflicts.append({p, QStringLiteral("Conflicting confirmed copper nets: ") + nets.at(p) +
                                                  QStringLiteral(" / ") + nets.at(q)});
                conflict[p] = true;
            }
            conflict[p] = conflict.at(p) || conflict.at(q);
            parents[q] = p;
            if (nets.at(p).isEmpty())
                nets[p] = nets.at(q);
        }
    }
    analysis.root.resize(n);
    analysis.rootNet.resize(n);
    analysis.rootConflict.resize(n);
    for (int i = 0; i < n; ++i) {
        const int r = unionFindRoot(parents, i);
        analysis.root[i] = r;
        analysis.rootNet[i] = nets.at(r);
        analysis.rootConflict[i] = conflict.at(r);
    }
    for (LayerContactAnalysis::Conflict &c : analysis.conflicts)
        c.root = unionFindRoot(parents, c.root);
    return analysis;
}

const QList<NpthHole> &cachedNpthHoles(CopperGeometryCache &cache, const ProjectImage &layer,
                                       const QList<ProjectImage> &layers) {
    if (!cache.npthHoles)
        cache.npthHoles = std::make_shared<const QList<NpthHole>>(npthHolesOnLayer(layer, layers));
    return *cache.npthHoles;
}
