/*
 * Matches the VIAs of two layers by exact link id, through one index per layer, and gives each
 * pair a marker colour by its number.
 */
#include "vialinkpairs.h"

#include "projectimage.h"

#include <QMap>

#include <algorithm>

namespace {

// The pointers lead into the layer's VIA list, so the index is usable only while that list stays
// unchanged.
QMap<QString, QList<const CADVia *>> viasByLink(const ProjectImage &layer) {
    QMap<QString, QList<const CADVia *>> index;
    for (const CADVia &via : layer.vias()) {
        if (!via.inter_layer_link_id.isEmpty())
            index[via.inter_layer_link_id].append(&via);
    }
    return index;
}

} // namespace

QList<ViaPair> collectLinkedViaPairs(const ProjectImage &reference, const ProjectImage &target, int *ambiguousCount) {
    if (ambiguousCount)
        *ambiguousCount = 0;
    QList<ViaPair> pairs;
    if (&reference == &target || reference.id() == target.id())
        return pairs;
    const QMap<QString, QList<const CADVia *>> referenceVias = viasByLink(reference);
    const QMap<QString, QList<const CADVia *>> targetVias = viasByLink(target);
    QStringList ids = referenceVias.keys();
    // The map's keys arrive in case-sensitive order, and the stable sort keeps that order between
    // ids differing only in case.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &id : std::as_const(ids)) {
        const auto other = targetVias.constFind(id);
        if (other == targetVias.cend())
            continue;
        const QList<const CADVia *> &mine = referenceVias[id];
        // Only ids found on both layers get here: two VIAs against one count as one ambiguity, two
        // against none are not counted.
        if (mine.size() != 1 || other->size() != 1) {
            if (ambiguousCount)
                ++*ambiguousCount;
            continue;
        }
        pairs.append(ViaPair{id, mine.first()->id, other->first()->id, mine.first()->center, other->first()->center});
    }
    return pairs;
}

QColor viaPairColour(int index) {
    static const QColor colours[] = {QColor(0xff, 0x3b, 0x30), QColor(0x00, 0xa8, 0xff), QColor(0xff, 0xd6, 0x0a),
                                     QColor(0xbf, 0x5a, 0xf2), QColor(0x00, 0xc8, 0x53), QColor(0xff, 0x8c, 0x00)};
    const int count = int(std::size(colours));
    // The second remainder handles negative indices: -1 gives -1, then 5, the last colour.
    return colours[((index % count) + count) % count];
}
