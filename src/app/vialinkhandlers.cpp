/*
 * Handles VIAs as they are placed and selected: a new VIA on a MASTER layer is carried to the
 * bottom copper and waits in the session's set until its link is complete, while one on another
 * layer is snapped to the nearest waiting MASTER centre. VIAs reported by one placement share a
 * registration batch, which finishViaRegistration closes by extending the last undo step and
 * showing the last message. Unlinking and selection close an open batch before they go on. The
 * projection markers are drawn from the same waiting set, links and alignment, and are reused
 * while what they read stays unchanged.
 */
#include "vialinkhandlers.h"

#include "layerinfotable.h"

#include "cadcanvas.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "pendingmasterviaprojection.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "projectsession.h"
#include "propertiespanel.h"
#include "synchronizedviaindex.h"
#include "throughviamodel.h"
#include "vialinkedits.h"
#include "viaprojectionmarkers.h"
#include "viaregistrationbatch.h"
#include "viaviewinputs.h"

#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

bool validVia(const ProjectImage *layer, int index) {
    return layer && index >= 0 && index < layer->vias().size();
}

QPointF viaPoint(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

void refreshActions(MainWindowContext &context) {
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(activeDerivedLayer(std::as_const(context)) != nullptr);
}

void showActiveLayerInfo(MainWindowContext &context) {
    showLayerInfo(context, activeDerivedLayer(std::as_const(context)));
}

// Without a canvas this is false, so a registration is then treated as a single one and ends at
// once.
bool placingVias(const MainWindowContext &context) {
    return context.canvas && context.canvas->reportCause() == EditCause::ViaPlacement;
}

// A status message of a registration: while a placement reports its VIAs only the last one is shown, once they
// end; the text is composed then.
void registrationStatus(MainWindowContext &context, std::function<QString()> text, int milliseconds) {
    ElectricalViewState &state = context.session->electricalViews;
    // With a batch open the text replaces the one stored before: of three VIAs reported in one
    // placement, the third's message is shown. The callable may run after its caller has returned,
    // so it must capture values and not references to locals.
    if (state.registration) {
        state.registrationStatus = std::move(text);
        state.registrationStatusMilliseconds = milliseconds;
        return;
    }
    showElectricalStatus(context, text(), milliseconds);
}

// Returns the batch that the current placement shares, making it on first use. The reference is
// good until finishViaRegistration lets the batch go.
ViaRegistrationBatch &openRegistration(MainWindowContext &context) {
    ElectricalViewState &state = context.session->electricalViews;
    // A batch left open by an earlier placement ends before a new one starts.
    if (state.registration && !placingVias(context))
        finishViaRegistration(context);
    if (!state.registration)
        state.registration = std::make_shared<ViaRegistrationBatch>(*context.project);
    return *state.registration;
}

// A registration outside a placement's report (a direct call) ends at once.
void endSingleRegistration(MainWindowContext &context) {
    if (!placingVias(context))
        finishViaRegistration(context);
}

} // namespace

// May be called with nothing open: without a session or a batch it returns before it changes the
// project or the views.
void finishViaRegistration(MainWindowContext &context) {
    if (!context.session)
        return;
    ElectricalViewState &state = context.session->electricalViews;
    // The batch leaves the session before it is finished, so code run from here on finds no open
    // registration, and a status is shown directly instead of being stored again.
    const std::shared_ptr<ViaRegistrationBatch> batch = std::move(state.registration);
    state.registration.reset();
    if (!batch)
        return;
    const QString activeId = context.canvas ? context.canvas->activeLayerId() : QString();
    const ViaStack::UndoState before = batch->finish(activeId);
    // Joining the earlier state to the last undo step lets a single undo take back the placed VIA
    // together with what the batch wrote elsewhere. An empty state means there is nothing to undo,
    // and the project is not marked as changed.
    if (!before.layers.isEmpty() || !before.links.isEmpty()) {
        if (context.canvas)
            context.canvas->layerEditor().extendLastUndoStep(before);
        context.markProjectChanged();
    }
    if (state.registrationStatus) {
        const std::function<QString()> text = std::move(state.registrationStatus);
        // A moved-from std::function is left in an unspecified state, so the member is cleared
        // explicitly; otherwise a later batch could find an old message here.
        state.registrationStatus = nullptr;
        showElectricalStatus(context, text(), state.registrationStatusMilliseconds);
    }
    refreshActions(context);
}

// Takes a newly placed VIA of a synchronized CAD layer down one of three paths: a VIA already in a
// through link is just reported, one on an ordinary layer is aligned to a waiting MASTER VIA, and
// one on a MASTER layer gets its bottom VIA and may start waiting. Each path ends with
// endSingleRegistration, so a direct call does not leave a batch open.
void registerMasterVia(MainWindowContext &context, ProjectImage *layer, int viaIndex) {
    if (!context.project || !context.session || !layer || layer->layerKind() != QLatin1String("CAD") ||
        !layer->hasSynchronizationGroup() || !validVia(layer, viaIndex))
        return;
    ViaRegistrationBatch &batch = openRegistration(context);
    const QString layerId = layer->id();
    const QString viaId = layer->vias().at(viaIndex).id;
    if (batch.throughLink(layerId, viaIndex)) {
        registrationStatus(
            context,
            [] {
                return uiText(
                    QStringLiteral("Сквозная VIA: одно отверстие TOP–BOTTOM, в комплекте — одно металлизированное "
                                   "отверстие; INNER — проход или добавленный контакт."));
            },
            9000);
        endSingleRegistration(context);
        return;
    }
    if (!isMasterLayer(*layer)) {
        completeViaAlignment(context, layer, viaIndex);
        endSingleRegistration(context);
        return;
    }

    // The same layer and VIA ids, joined in this order, make the key in pendingMasterViaKey;
    // changing one place alone would break the look-up.
    const QString key = joinWithUnitSeparator(layerId, viaId);
    // The bottom VIA is placed before completeness is tested, because the link it adds may be the
    // one that completes the set.
    const AutomaticBottomViaResult bottom = batch.placeBottomVia(layerId, viaIndex);
    QSet<QString> &waiting = context.session->waitingMasterVias;
    if (batch.isViaLinkComplete(layerId, viaId))
        waiting.remove(key);
    else
        waiting.insert(key);
    // Counted after the update, so this VIA is included if it waits: with two already waiting, a
    // third gives 3.
    const qsizetype count = waiting.size();
    if (bottom.created) {
        registrationStatus(
            context,
            [count] {
                return uiText(QStringLiteral(
                                  "MASTER VIA: Bottom Copper создана и связана автоматически. Inner/Middle остаются в "
                                  "ожидании (%1)."))
                    .arg(count);
            },
            9000);
    } else if (!waiting.contains(key)) {
        registrationStatus(
            context,
            [] {
                return uiText(QStringLiteral("MASTER VIA автоматически связана со всеми доступными медными слоями."));
            },
            9000);
    } else {
        // Copied out because bottom no longer exists when a stored text is composed at the end of
        // the placement.
        const QString message = bottom.message;
        registrationStatus(
            context,
            [message, count] {
                return uiText(QStringLiteral("MASTER VIA добавлена в ожидание. %1 Незавершённых VIA: %2."))
                    .arg(uiText(message), QString::number(count));
            },
            9000);
    }
    endSingleRegistration(context);
}

// Runs the interactive alignment's steps without the user: find the nearest waiting MASTER VIA,
// start from it, choose this VIA as the target, snap and accept. It does nothing while another
// alignment is active, since both use the one session object. A VIA with no guide, or with one too
// far away, stays in place without a link.
void completeViaAlignment(MainWindowContext &context, ProjectImage *layer, int viaIndex) {
    if (!context.session)
        return;
    ElectricalViewState &state = context.session->electricalViews;
    ViaAlignmentSession &session = state.viaAlignment;
    if (!context.project || session.isActive() || !layer || layer->layerKind() != QLatin1String("CAD") ||
        !validVia(layer, viaIndex))
        return;
    CADProject &project = *context.project;
    // A copy, because the VIA in the project may be moved below while its id is still needed.
    const CADVia via = layer->vias().at(viaIndex);
    const QString layerId = layer->id();
    const std::optional<PendingMasterViaProjection> guide =
        nearestViaProjectionGuide(project, *layer, viaPoint(via), context.session->waitingMasterVias);
    if (!guide)
        return;
    // The capture zone is eight pixels of this layer in millimetres, but at least 0.1 mm. At 0.005
    // mm per pixel, 0.04 mm is raised to 0.1 mm; at 0.02 mm per pixel it is 0.16 mm.
    const double zone = std::max(8.0 * layer->millimetersPerPixel(), 0.1);
    // The finite test is needed because a NaN distance compares false with the zone and would pass
    // as close enough.
    if (!std::isfinite(guide->distance) || guide->distance > zone) {
        const double distance = guide->distance;
        registrationStatus(
            context,
            [distance, zone] {
                return uiText(QStringLiteral("VIA оставлена без связи: ближайший ожидающий MASTER-центр находится на "
                                             "расстоянии %1 мм (зона захвата %2 мм)."))
                    .arg(distance, 0, 'f', 3)
                    .arg(zone, 0, 'f', 3);
            },
            9000);
        return;
    }

    // The alignment writes the project: the registration's look-ups are built again when next needed.
    if (state.registration)
        state.registration->invalidate();
    // Marks the session as driven from here until the alignment is accepted or given up. Every
    // exit below must clear the flag, since selection and the projection markers read it.
    state.automaticViaLinkInProgress = true;
    QString error;
    // The target is chosen only if the start succeeded, and error holds the reason of whichever
    // step failed.
    if (!session.start(project, guide->masterLayerId, guide->masterViaId, &error) ||
        !session.selectTarget(project, layerId, via.id, &error)) {
        // Snap has not run yet, so the session is simply cancelled. Failures from snap onwards go
        // through restoreMovedVias, as VIAs may have been shifted by then.
        session.cancel(project);
        state.automaticViaLinkInProgress = false;
        registrationStatus(
            context, [error] { return uiText(error); }, 8000);
        return;
    }
    ViaAlignmentSession::SnapResult snapped;
    if (!session.snap(project, &snapped, &error)) {
        session.restoreMovedVias(project);
        state.automaticViaLinkInProgress = false;
        registrationStatus(
            context, [error] { return uiText(error); }, 8000);
        refreshViaProjections(context);
        return;
    }
    if (!session.accept(project, &error)) {
        session.restoreMovedVias(project);
        state.automaticViaLinkInProgress = false;
        registrationStatus(
            context, [error] { return uiText(error); }, 9000);
        return;
    }
    state.automaticViaLinkInProgress = false;
    // The MASTER VIA leaves the waiting set once its link is complete; until then it stays as a
    // guide for VIAs on the remaining layers.
    if (isViaLinkComplete(project, guide->masterLayerId, guide->masterViaId))
        context.session->waitingMasterVias.remove(guide->key);
    context.markProjectChanged();

    // While a placement is still reporting its VIAs, this rebuild and the view updates are not
    // repeated for each of them.
    if (!placingVias(context)) {
        Electrical::rebuildVias(project);
        showActiveLayerInfo(context);
        highlightNetwork(context);
        refreshViaProjections(context);
    }
    // With a batch open, finishViaRegistration refreshes the actions when it closes.
    if (!state.registration)
        refreshActions(context);
    const double offset = snapped.offsetBeforeMillimeters;
    // Read now and captured by value, because the waiting set may have changed by the time the
    // text is composed.
    const bool stillWaiting = context.session->waitingMasterVias.contains(guide->key);
    registrationStatus(
        context,
        [offset, stillWaiting] {
            return (stillWaiting
                        ? uiText(QStringLiteral("VIA совмещена с MASTER (Δ %1 мм). Эта MASTER-VIA продолжает ждать "
                                                "остальные слои; можно устанавливать следующие VIA."))
                        : uiText(QStringLiteral("VIA совмещена с MASTER (Δ %1 мм) на всех синхронизированных слоях.")))
                .arg(offset, 0, 'f', 3);
        },
        9000);
}

// Gives the waiting-set key that the VIA stands for, or an empty string. A VIA in a through link
// has none; otherwise its own key is tried first, which covers the MASTER VIA itself, and then
// that of the master its link names.
QString pendingMasterViaKey(const ProjectSession &session, const ProjectImage *layer, int viaIndex) {
    if (!validVia(layer, viaIndex))
        return QString();
    const CADProject &project = *session.document;
    const CADVia &via = layer->vias().at(viaIndex);
    if (ViaStack::findThroughViaLink(project.viaLinks(), *layer, via.id))
        return QString();
    const QString own = joinWithUnitSeparator(layer->id(), via.id);
    if (session.waitingMasterVias.contains(own))
        return own;
    // An id made of spaces alone counts as no link.
    const QString linkId = via.inter_layer_link_id.trimmed();
    if (linkId.isEmpty())
        return QString();
    // The search goes on past a link whose master is not waiting, so a later entry with the same
    // id can still match.
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (link.id != linkId)
            continue;
        const QString key = joinWithUnitSeparator(link.master_layer_id, link.master_via_id);
        if (session.waitingMasterVias.contains(key))
            return key;
    }
    return QString();
}

void endViaPropagationOrUnlink(MainWindowContext &context, ProjectImage *layer, int viaIndex, bool finish) {
    // The batch must close before the edit below: it extends the last undo step, and after a new
    // step it would be joined to the wrong one.
    finishViaRegistration(context);
    const QString key = context.session ? pendingMasterViaKey(*context.session, layer, viaIndex) : QString();
    if (key.isEmpty())
        return;
    if (layer->isLocked()) {
        showElectricalStatus(context, uiText(ViaLinking::lockedLayerMessage(layerDisplayName(*layer))), 7000);
        return;
    }
    CADProject &project = *context.project;
    // Finishing keeps the links already made and just stops the waiting; cancelling removes the
    // link first. A MASTER VIA that waits without a link id has nothing to cancel and goes
    // straight to leaving the set.
    if (!finish) {
        const QString linkId = layer->vias().at(viaIndex).inter_layer_link_id.trimmed();
        if (!linkId.isEmpty()) {
            const ViaStack::ThroughViaChange change = ViaLinking::cancelViaLink(project, linkId);
            if (!change.error.isEmpty()) {
                showElectricalStatus(context, uiText(change.error), 7000);
                return;
            }
            // One undo step of the layer the menu was opened on, covering every layer and link it touched.
            if (!context.canvas || context.canvas->activeLayerId() != layer->id())
                return;
            CADLayerEditor &editor = context.canvas->layerEditor();
            if (!editor.applyThroughViaChange(change)) {
                showElectricalStatus(context, uiText(editor.lastError()), 7000);
                return;
            }
            context.markProjectChanged();
        }
    }
    // Reached only when no link had to be cancelled or the cancellation succeeded, so a refused
    // change leaves the VIA waiting.
    context.session->waitingMasterVias.remove(key);
    Electrical::rebuildAll(project);
    showActiveLayerInfo(context);
    highlightNetwork(context);
    refreshViaProjections(context);
    refreshActions(context);
    if (context.canvas)
        context.canvas->update();
    showElectricalStatus(
        context,
        finish ? uiText(QStringLiteral("Ожидание этой MASTER VIA завершено; уже принятые связи сохранены."))
               : uiText(QStringLiteral("Связь этой VIA отменена; геометрия VIA оставлена без межслойной "
                                       "связи.")),
        7000);
}

// Called with the current selection, which may be empty. During an alignment a selected VIA
// becomes its target; afterwards the markers, the properties panel, the overlay and the actions
// are brought in line with the selection.
void selectViaAlignmentTarget(MainWindowContext &context, ProjectImage *layer, std::optional<ObjectKind> kind,
                              int index) {
    finishViaRegistration(context);
    // With no project open (no session) only the views are brought to the no-project state below.
    ElectricalViewState *state = context.session ? &context.session->electricalViews : nullptr;
    if (state && state->viaAlignment.isActive() && kind == ObjectKind::Via && validVia(layer, index)) {
        ViaAlignmentSession &session = state->viaAlignment;
        if (state->automaticViaLinkInProgress) {
            // A VIA of the source layer cannot be its own target, so the session is left as it is
            // and the user is told to switch layers.
            completeViaAlignment(context, layer, index);
        } else if (layer->id() == session.sourceLayerId()) {
            showElectricalStatus(context,
                                 uiText(QStringLiteral("Это VIA MASTER. Переключитесь на другой слой группы.")), 5000);
        } else {
            QString error;
            if (session.selectTarget(*context.project, layer->id(), layer->vias().at(index).id, &error)) {
                showElectricalStatus(
                    context,
                    uiText(QStringLiteral("Целевая VIA выбрана. Отклонение от MASTER: %1 мм. Нажмите «Привязать»."))
                        .arg(session.targetOffsetMillimeters(*context.project), 0, 'f', 3),
                    8000);
                if (context.canvas)
                    context.canvas->cancelCurrentOperation();
            } else {
                showElectricalStatus(context, uiText(error), 8000);
            }
        }
    }

    CADCanvas *canvas = context.canvas;
    const EditCause reporting = canvas ? canvas->reportCause() : EditCause::Edit;
    // During placements and deletions the canvas reports a selection as a side effect of the edit,
    // so the views are not refreshed for it here.
    if (reporting == EditCause::ViaPlacement || reporting == EditCause::PadPlacement ||
        reporting == EditCause::AreaPlacement || reporting == EditCause::Delete)
        return;
    // A layer switch keeps the remembered VIA; a selection reported for another reason forgets it.
    if (state && reporting != EditCause::LayerSwitch) {
        state->rememberedViaLayerId.clear();
        state->rememberedViaId.clear();
    }
    refreshViaProjections(context);
    // The layer is looked up again: the handlers above may have replaced the project's layer list.
    ProjectImage *current = layer && context.project ? context.project->findLayer(layer->id()) : nullptr;
    updatePropertiesPanel(context, current, kind, index);
    if (context.activeLayerViews.composeSynchronizedOverlay)
        context.activeLayerViews.composeSynchronizedOverlay();
    refreshActions(context);
}

namespace {

// The ids of the layers whose VIAs the passage marks of the active layer read: the MASTER layers of the through
// links of its group that pass it (as projectThroughViaContacts walks them).
QSet<QString> passageMasterLayers(const QList<ViaLinking::Link> &links, const ProjectImage &activeLayer) {
    QSet<QString> masters;
    if (!ViaStack::isSynchronizedCopperLayer(activeLayer))
        return masters;
    const QString group = activeLayer.synchronizationGroupId();
    const QString id = activeLayer.id();
    for (const ViaLinking::Link &link : links) {
        if (!link.through_stack || link.synchronization_group_id != group)
            continue;
        // If a link of the group runs from master A through B as Passage to C, active layer B
        // collects A, while active layer C collects nothing from it. The set also folds several
        // links of one master into a single entry.
        for (const ThroughViaStackLayer &entry : link.through_stack->layers) {
            if (entry.mode == ThroughViaStackLayer::Passage && entry.layer_id == id)
                masters.insert(link.master_layer_id);
        }
    }
    return masters;
}

// The passage markers of the active layer, made again only when what they read changed.
const QList<ViaProjectionGuide> &passageMarkersOf(ProjectSession &session, const CADProject &project,
                                                  const ProjectImage &activeLayer) {
    std::optional<ProjectSession::ViaPassageMarkers> &held = session.viaPassageMarkers;
    const QList<ProjectImage> &layers = project.layers();
    QList<ViaLayerFrame> frames = viaLayerFrames(project);
    // isSharedWith compares the storage of the lists, not their contents, which makes the test
    // cheap. It works because the held copies keep the old storage alive: an edit of the project's
    // list then detaches it to a new one.
    if (held && held->layerId == activeLayer.id() && held->links.isSharedWith(project.viaLinks()) &&
        held->frames == frames) {
        // Equal frames: the same layers in the same order, so the VIA lists held follow the master layers in turn.
        qsizetype next = 0;
        // With layers A, B, C and masters A and C, the held lists 0 and 1 are compared with the
        // VIAs of A and C, and next ends at 2. Edits to B's VIAs do not matter here, as the
        // markers do not read them.
        bool same = true;
        for (qsizetype i = 0; same && i < layers.size(); ++i) {
            if (held->masterIds.contains(layers.at(i).id()))
                same = next < held->masterVias.size() && held->masterVias.at(next++).isSharedWith(layers.at(i).vias());
        }
        if (same && next == held->masterVias.size())
            return held->markers;
    }
    ProjectSession::ViaPassageMarkers made;
    made.layerId = activeLayer.id();
    made.links = project.viaLinks();
    made.frames = std::move(frames);
    made.masterIds = passageMasterLayers(made.links, activeLayer);
    // Appended in layer order, which the comparison above relies on.
    for (const ProjectImage &layer : layers) {
        if (made.masterIds.contains(layer.id()))
            made.masterVias.append(layer.vias());
    }
    // A layer that no through VIA passes (an outer one) has no passage to map.
    if (!made.masterIds.isEmpty())
        made.markers =
            ViaLinking::passageProjectionMarkers(ViaStack::projectThroughViaContacts(layers, made.links, activeLayer));
    // Stored even when there are no markers, so an outer layer is not worked out again on each
    // refresh.
    held = std::move(made);
    return held->markers;
}

} // namespace

// Clears the canvas markers, then sets those of the active CAD layer by one of three routes:
// passages and the pinned marker when nothing waits, the held markers when their inputs are
// unchanged, or a full collection. Without an active CAD layer the canvas stays cleared.
void refreshViaProjections(MainWindowContext &context) {
    PerfTrace trace("via.projections.refresh", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    canvas->clearViaProjections();
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    if (!layer || layer->layerKind() != QLatin1String("CAD"))
        return;
    ProjectSession &session = *context.session;
    const ElectricalViewState &state = session.electricalViews;
    const CADProject &project = *context.project;
    // The markers read the layers, their VIAs, the links, the waiting set and the pinned marker; a running
    // alignment adds its own state, and its markers are always made again.
    const std::optional<ViaLinking::PinnedViaMarker> &pinned = state.pinnedViaMarker;
    // The pins match when both are absent, or when both are present with equal layer and marker;
    // the first test guards the dereferences in the second.
    const bool samePinned = pinned.has_value() == session.viaProjectionPinned.has_value() &&
                            (!pinned || (pinned->layerId == session.viaProjectionPinnedLayerId &&
                                         pinned->marker == *session.viaProjectionPinned));
    // With no MASTER VIA waiting and no alignment running, the markers are the passages and the pinned marker.
    if (!state.viaAlignment.isActive() && session.waitingMasterVias.isEmpty()) {
        // The held full set is dropped on this route, so it is collected anew once a VIA waits
        // again.
        session.viaProjectionInputs.reset();
        const QList<ViaProjectionGuide> &passages = passageMarkersOf(session, project, *layer);
        if (!pinned || pinned->layerId != layer->id()) {
            canvas->setViaProjections(passages);
            return;
        }
        // The pinned marker goes into a copy, so that the held passage list stays free of it.
        QList<ViaProjectionGuide> markers = passages;
        markers.append(pinned->marker);
        canvas->setViaProjections(markers);
        return;
    }
    if (!state.viaAlignment.isActive() && session.viaProjectionInputs && samePinned &&
        session.viaProjectionLayerId == layer->id() &&
        session.viaProjectionInputs->unchangedIn(project, session.waitingMasterVias)) {
        canvas->setViaProjections(session.viaProjectionMarkers);
        return;
    }
    const QList<ViaProjectionGuide> markers =
        ViaLinking::collectViaProjectionMarkers(project, *layer, session.waitingMasterVias, state.pinnedViaMarker,
                                                state.viaAlignment, state.automaticViaLinkInProgress);
    // Inputs are captured again only without an active alignment. Markers made during one depend
    // on its state, which the captured inputs do not cover, so they must not be reused.
    session.viaProjectionInputs.reset();
    if (!state.viaAlignment.isActive()) {
        session.viaProjectionInputs =
            ViaViewInputs::capture(project, session.waitingMasterVias, ViaViewInputs::Reads::Projections);
        session.viaProjectionMarkers = markers;
        session.viaProjectionLayerId = layer->id();
        session.viaProjectionPinned = pinned ? std::optional<ViaProjectionGuide>(pinned->marker) : std::nullopt;
        session.viaProjectionPinnedLayerId = pinned ? pinned->layerId : QString();
    }
    canvas->setViaProjections(markers);
}
