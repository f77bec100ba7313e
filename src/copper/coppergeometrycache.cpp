/*
 * Flattens outlines and contacts into regions and groups touching contacts by union-find. The
 * layer analysis collects the contacts, flattens each one, then hands pointers to both lists to
 * the join and moves the per-contact results into its own fields. Outlines, their grown forms and
 * the NPTH holes are instead computed on first request and kept in the caller's cache, which is
 * not checked against later changes of the inputs.
 */
#include "coppergeometrycache.h"

#include "polygonboolean.h"
#include "uniformgrid.h"

// The id alone is the key, so ids must be distinct and outlines fixed for the cache's life.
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
    // The map key is the bare clearance: 0.2 is stored under 0.2 but grown by 0.202.
    if (it == entry.grown.end())
        it = entry.grown.insert(clearance,
                                CopperGeometry::grow(entry.region, clearance + 0.002, kFillFlatnessMillimeters));
    return *it;
}

// With parents 0, 0, 1, 2, a search from 3 sets parents[3] to 1, moves to 1 and ends at root 0.
int unionFindRoot(QList<int> &parents, int i) {
    while (parents.at(i) != i) {
        parents[i] = parents.at(parents.at(i));
        i = parents.at(i);
    }
    return i;
}

TouchingContacts joinTouchingContacts(const QList<const CopperContact *> &contacts,
                                      const QList<const CopperGeometry::Region *> &copper) {
    const int n = int(contacts.size());
    QList<QRectF> boxes;
    boxes.reserve(n);
    for (const CopperContact *contact : contacts)
        boxes.append(contact->bounds);
    QList<int> parents(n);
    QList<QString> nets(n);
    QList<bool> conflict(n, false);
    for (int i = 0; i < n; ++i) {
        parents[i] = i;
        nets[i] = contacts.at(i)->net;
    }
    TouchingContacts joined;
    // The grid hands back every earlier contact whose box may meet this one, in ascending order, so the pairs
    // are met exactly as the plain loop over k = 0 .. i - 1 meets the pairs that touch.
    const UniformGrid grid(boxes);
    for (int i = 0; i < n; ++i) {
        if (contacts.at(i)->passage)
            continue;
        for (int k : grid.candidates(boxes.at(i))) {
            // Candidates ascend, so the first k not below i ends the row and each pair is met
            // once, from its larger index.
            if (k >= i)
                break;
            if (contacts.at(k)->passage || !boxes.at(i).intersects(boxes.at(k)))
                continue;
            if (!CopperGeometry::regionsIntersect(*copper.at(i), *copper.at(k)))
                continue;
            const int p = unionFindRoot(parents, i);
            const int q = unionFindRoot(parents, k);
            if (p == q)
                continue;
            // Differing nets are still joined, and i's side keeps its net. If GND, an unnamed
            // contact and VCC touch in a chain, the unnamed one first takes GND; then VCC meets
            // it, the conflict reads VCC / GND and the root's net is VCC.
            if (!nets.at(p).isEmpty() && !nets.at(q).isEmpty() && nets.at(p) != nets.at(q)) {
                joined.conflicts.append({p, QStringLiteral("Conflicting confirmed copper nets: ") + nets.at(p) +
                                                QStringLiteral(" / ") + nets.at(q)});
                conflict[p] = true;
            }
            // Only the root's flag is read at the end, so q's must pass to p before q stops being
            // a root.
            conflict[p] = conflict.at(p) || conflict.at(q);
            parents[q] = p;
            if (nets.at(p).isEmpty())
                nets[p] = nets.at(q);
        }
    }
    joined.root.resize(n);
    joined.rootNet.resize(n);
    joined.rootConflict.resize(n);
    for (int i = 0; i < n; ++i) {
        const int r = unionFindRoot(parents, i);
        joined.root[i] = r;
        joined.rootNet[i] = nets.at(r);
        joined.rootConflict[i] = conflict.at(r);
    }
    // A root noted when the conflict arose may since have been hung under another one.
    for (LayerContactAnalysis::Conflict &c : joined.conflicts)
        c.root = unionFindRoot(parents, c.root);
    return joined;
}

LayerContactAnalysis analyseLayerContacts(const ProjectImage &layer, const QList<ProjectImage> &layers,
                                          const QList<ViaLinking::Link> &viaLinks,
                                          const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    LayerContactAnalysis analysis;
    analysis.error = collectCopperContacts(layer, layers, viaLinks, componentInstances, analysis.contacts);
    if (!analysis.error.isEmpty()) {
        // An error can leave contacts already appended; they are dropped so that the lists stay
        // empty together.
        analysis.contacts.clear();
        return analysis;
    }
    QList<const CopperContact *> contacts;
    contacts.reserve(analysis.contacts.size());
    analysis.copper.reserve(analysis.contacts.size());
    for (const CopperContact &contact : std::as_const(analysis.contacts)) {
        contacts.append(&contact);
        analysis.copper.append(CopperGeometry::regionFromPath(contact.copperPath, kFillFlatnessMillimeters));
    }
    // Pointers are taken once the regions are all appended, so no append can move them.
    QList<const CopperGeometry::Region *> copper;
    for (const CopperGeometry::Region &region : std::as_const(analysis.copper))
        copper.append(&region);
    TouchingContacts joined = joinTouchingContacts(contacts, copper);
    analysis.root = std::move(joined.root);
    analysis.rootNet = std::move(joined.rootNet);
    analysis.rootConflict = std::move(joined.rootConflict);
    analysis.conflicts = std::move(joined.conflicts);
    return analysis;
}

const QList<NpthHole> &cachedNpthHoles(CopperGeometryCache &cache, const ProjectImage &layer,
                                       const QList<ProjectImage> &layers) {
    // Null means not yet searched; a board without holes stores an empty list and is not searched
    // again.
    if (!cache.npthHoles)
        cache.npthHoles = std::make_shared<const QList<NpthHole>>(npthHolesOnLayer(layer, layers));
    return *cache.npthHoles;
}
