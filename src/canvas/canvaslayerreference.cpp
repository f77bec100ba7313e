/*
 * Resolves a canvas's record anew on each look-up, from the list it belongs to and its id, so that
 * changes of the list leave no stale address behind. setLists() has to come before bind(), which
 * finds the home list by testing where the record's address lies. Both find functions then go
 * through listOf() and indexIn(), which share the remembered index.
 */
#include "canvaslayerreference.h"

#include "projectimage.h"

#include <functional>

namespace {

// Half-open range test, so an empty list contains nothing. std::less orders pointers into
// unrelated arrays too, where a plain "<" has no specified result.
bool insideStorage(const QList<ProjectImage> &list, const ProjectImage *record) {
    const ProjectImage *begin = list.constData();
    const std::less<const ProjectImage *> before;
    return !before(record, begin) && before(record, begin + list.size());
}

} // namespace

void CanvasLayerReference::setLists(QList<ProjectImage> *photos, QList<ProjectImage> *layers) {
    m_photos = photos;
    m_layers = layers;
}

void CanvasLayerReference::bind(ProjectImage *record) {
    m_home = Home::None;
    m_standalone = nullptr;
    m_id.clear();
    m_index = -1;
    if (!record)
        return;
    m_id = record->id();
    for (Home home : {Home::Photos, Home::Layers}) {
        const QList<ProjectImage> *list = listOf(home);
        if (list && insideStorage(*list, record)) {
            m_home = home;
            m_index = record - list->constData();
            return;
        }
    }
    m_home = Home::Standalone;
    m_standalone = record;
}

QList<ProjectImage> *CanvasLayerReference::listOf(Home home) const {
    switch (home) {
    case Home::Photos:
        return m_photos;
    case Home::Layers:
        return m_layers;
    default:
        return nullptr;
    }
}

qsizetype CanvasLayerReference::indexIn(const QList<ProjectImage> &list) const {
    // The remembered index counts only while the id there still matches. After the removal of
    // record 0, a record once at 3 is found at 2 by the scan below, which remembers 2.
    if (m_index >= 0 && m_index < list.size() && list.at(m_index).id() == m_id)
        return m_index;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id() == m_id) {
            m_index = i;
            return i;
        }
    }
    return -1;
}

const ProjectImage *CanvasLayerReference::find() const {
    if (m_home == Home::Standalone)
        return m_standalone;
    const QList<ProjectImage> *list = listOf(m_home);
    if (!list)
        return nullptr;
    const qsizetype index = indexIn(*list);
    return index < 0 ? nullptr : &list->at(index);
}

ProjectImage *CanvasLayerReference::findForWriting() {
    if (m_home == Home::Standalone)
        return m_standalone;
    QList<ProjectImage> *list = listOf(m_home);
    if (!list)
        return nullptr;
    const qsizetype index = indexIn(*list);
    // The non-const operator[] is what detaches a shared list. The index stays right because the
    // detached copy keeps the order.
    return index < 0 ? nullptr : &(*list)[index];
}
