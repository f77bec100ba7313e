/*
 * Keeps a snapshot of the project data a VIA view was computed from and tells later whether that
 * view would come out the same. The static capture fills the frames, VIA lists, links and waiting
 * keys in one go; unchangedIn then compares them with the project, the links and frames before the
 * VIA lists. The table of names is derived from the captured links and keys, which stay fixed
 * after capture, so once made it is not rebuilt. Const calls write that table and its counter, so
 * one object must not be asked from two threads at once.
 */
#include "viaviewinputs.h"

#include "cadproject.h"
#include "photounderlaytransform.h"
#include "synchronizedviaindex.h"

#include <algorithm>

// The frames follow the order of the project's layers: frame i belongs to layer i, which
// unchangedIn relies on when it pairs VIA lists by index.
QList<ViaLayerFrame> viaLayerFrames(const CADProject &project) {
    const QList<ProjectImage> &layers = project.layers();
    QList<ViaLayerFrame> frames;
    frames.reserve(layers.size());
    for (const ProjectImage &layer : layers) {
        ViaLayerFrame frame;
        frame.id = layer.id();
        frame.kind = layer.layerKind();
        frame.name = layer.name();
        frame.group = layer.synchronizationGroupId();
        frame.gerberType = layer.gerberLayerType();
        frame.reference = layer.synchronizationReferenceLayerId();
        frame.processingSource = layer.processingSourceLayerId();
        frame.locked = layer.isLocked();
        frame.synchronization = layer.synchronizationTransform();
        frame.millimetersPerPixel = layer.millimetersPerPixel();
        frame.imageWidth = layer.imageWidth();
        frame.imageHeight = layer.imageHeight();
        // A cache of its own per layer: a repeated id must not hand one layer's rectangle to another.
        LayerCanvasRectCache rects;
        rects.layers = &layers;
        // The error text is part of the frame, so a rectangle that fails for another reason also
        // counts as a change.
        frame.canvasRect = rects.canvasRect(layer, &frame.canvasRectError);
        frames.append(frame);
    }
    return frames;
}

ViaViewInputs ViaViewInputs::capture(const CADProject &project, const QSet<QString> &waiting, Reads reads) {
    ViaViewInputs inputs;
    inputs.m_reads = reads;
    inputs.m_frames = viaLayerFrames(project);
    for (const ProjectImage &layer : project.layers())
        inputs.m_vias.append(layer.vias());
    // Qt lists share their data on copy: the snapshot copies no elements, and a later edit
    // detaches the project's list, which isSharedWith then reveals.
    inputs.m_links = project.viaLinks();
    inputs.m_waiting = waiting;
    for (const ViaLinking::Link &link : std::as_const(inputs.m_links)) {
        // A link without id would let the upkeep take VIAs without link for its own.
        if (link.id.isEmpty())
            inputs.m_everyViaCounts = true;
    }
    // A key that cannot be split names no particular VIA, so no VIA may be skipped as unnamed.
    for (const QString &key : waiting) {
        QString layerId, viaId;
        if (!splitAtUnitSeparator(key, &layerId, &viaId))
            inputs.m_everyViaCounts = true;
    }
    return inputs;
}

const QHash<QString, QSet<QString>> &ViaViewInputs::named() const {
    if (m_named)
        return *m_named;
    QHash<QString, QSet<QString>> &named = m_named.emplace();
    for (const ViaLinking::Link &link : std::as_const(m_links)) {
        named[link.master_layer_id].insert(link.master_via_id);
        for (const ViaLinking::Member &member : link.members)
            named[member.layer_id].insert(member.via_id);
    }
    for (const QString &key : m_waiting) {
        QString layerId, viaId;
        if (splitAtUnitSeparator(key, &layerId, &viaId))
            named[layerId].insert(viaId);
    }
    return named;
}

// A few questions go through the links and the waiting keys; more make the table of every name.
bool ViaViewInputs::isNamed(const QString &layerId, const QString &viaId) const {
    // The first 16 questions scan; the 17th builds the table, and from then on the counter rests.
    // It runs over the object's whole life, not per comparison.
    if (!m_named && ++m_namedQuestions <= 16) {
        for (const ViaLinking::Link &link : m_links) {
            if (link.master_via_id == viaId && link.master_layer_id == layerId)
                return true;
            for (const ViaLinking::Member &member : link.members) {
                if (member.via_id == viaId && member.layer_id == layerId)
                    return true;
            }
        }
        for (const QString &key : m_waiting) {
            QString keyLayer, keyVia;
            if (splitAtUnitSeparator(key, &keyLayer, &keyVia) && keyVia == viaId && keyLayer == layerId)
                return true;
        }
        return false;
    }
    const QHash<QString, QSet<QString>> &names = named();
    const auto found = names.constFind(layerId);
    return found != names.cend() && found->contains(viaId);
}

bool ViaViewInputs::relevant(const QString &layerId, const CADVia &via) const {
    if (m_everyViaCounts || !via.inter_layer_link_id.isEmpty())
        return true;
    return isNamed(layerId, via.id);
}

// A field the link upkeep starts to read must be added to this list, or a change in it goes
// unnoticed.
bool ViaViewInputs::sameVia(const CADVia &a, const CADVia &b) const {
    if (m_reads == Reads::Projections)
        return a == b;
    return a.id == b.id && a.inter_layer_link_id == b.inter_layer_link_id && a.status == b.status &&
           a.comment == b.comment && a.board_center_mm == b.board_center_mm &&
           a.drill_diameter_mm == b.drill_diameter_mm;
}

bool ViaViewInputs::sameVias(const QString &layerId, const QList<CADVia> &before, const QList<CADVia> &now) const {
    if (now.isSharedWith(before))
        return true;
    // An edit changes a few VIAs of a long list: the VIAs the two lists hold alike at their starts and at their ends
    // (read alike, so named alike) leave the answer to the VIAs between.
    qsizetype head = 0;
    const qsizetype common = std::min(before.size(), now.size());
    while (head < common && sameVia(before.at(head), now.at(head)))
        ++head;
    // The limit common - head keeps both runs from overlapping: for [A, A] against [A], head is 1
    // and tail stays 0, so the second A remains to be judged.
    qsizetype tail = 0;
    while (tail < common - head && sameVia(before.at(before.size() - 1 - tail), now.at(now.size() - 1 - tail)))
        ++tail;
    qsizetype i = head;
    qsizetype j = head;
    const qsizetype beforeEnd = before.size() - tail;
    const qsizetype nowEnd = now.size() - tail;
    // Walks both middles in step, passing over VIAs that do not count. With [A, x, B] before and
    // [A, B] now, only x is left between; if x is unlinked and unnamed the lists are the same,
    // otherwise they differ. Relevant VIAs in another order count as a change.
    for (;;) {
        while (i < beforeEnd && !relevant(layerId, before.at(i)))
            ++i;
        while (j < nowEnd && !relevant(layerId, now.at(j)))
            ++j;
        // One side running out first means a relevant VIA was added or removed.
        if (i == beforeEnd || j == nowEnd)
            return i == beforeEnd && j == nowEnd;
        if (!sameVia(before.at(i), now.at(j)))
            return false;
        ++i;
        ++j;
    }
}

bool ViaViewInputs::unchangedIn(const CADProject &project, const QSet<QString> &waiting) const {
    const QList<ProjectImage> &layers = project.layers();
    if (layers.size() != m_frames.size() || waiting != m_waiting)
        return false;
    if (!project.viaLinks().isSharedWith(m_links) && project.viaLinks() != m_links)
        return false;
    if (viaLayerFrames(project) != m_frames)
        return false;
    // Links and waiting keys are known to be equal by now, so names taken from the captured ones
    // hold for the current VIAs too; equal frames guarantee that index i is the same layer on both
    // sides.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!sameVias(m_frames.at(i).id, m_vias.at(i), layers.at(i).vias()))
            return false;
    }
    return true;
}
