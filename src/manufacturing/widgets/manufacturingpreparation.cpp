#include "manufacturingpreparation.h"

#include "boardoutlineproposal.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "manufacturerrulesdialogs.h"
#include "manufacturingexportname.h"
#include "manufacturingprogress.h"
#include "missingviadrillfill.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "technologicallayers.h"
#include "userprompts.h"
#include "viadrilldata.h"
#include "viapreflightdialog.h"
#include "workerpool.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace Gerber {

namespace {

// Texts are written as given and shown in the interface language; names and numbers in them stay as they are.
QString shown(const QString &text) {
    return Localization::interfaceText(text);
}

void status(const ManufacturingSession &session, const QString &text, int milliseconds) {
    if (session.showStatus)
        session.showStatus(text, milliseconds);
}

int runDialog(const ManufacturingSession &session, QDialog &dialog) {
    return session.execDialog ? session.execDialog(dialog) : dialog.exec();
}

void warn(const ManufacturingSession &session, const QString &title, const QString &text) {
    if (session.prompts)
        session.prompts->warning(session.window, shown(title), shown(text));
}

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QPointF viaPixel(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

void clearGuide(const ManufacturingSession &session) {
    if (session.viaMoveGuide)
        session.viaMoveGuide->reset();
    if (session.viaMoveGuideLayerId)
        session.viaMoveGuideLayerId->clear();
}

// Selects the layer through the window; true when it is then the canvas's active layer.
bool selectLayer(const ManufacturingSession &session, const QString &layerId) {
    if (!session.selectLayer || !session.selectLayer(layerId) || !session.canvas)
        return false;
    const ProjectImage *active = session.canvas->activeLayer();
    return active && active->id() == layerId;
}

void offerBoardOutline(const ManufacturingSession &session) {
    const CADProject &project = *session.project;
    if (hasBoardOutlineLayer(project) || !session.autoCreateBoardOutline)
        return;
    QString sourceId;
    for (const ProjectImage &layer : project.layers()) {
        const QString kind = layer.layerKind();
        if ((kind == QLatin1String("CROP") || kind == QLatin1String("CAD")) && layer.hasSynchronizationGroup() &&
            countSynchronizedLayers(project, layer.synchronizationGroupId(), kind) > 1) {
            sourceId = layer.id();
            break;
        }
    }
    // The offer may add a layer: the source is looked up only after the walk.
    if (!sourceId.isEmpty())
        session.autoCreateBoardOutline(session.project->findLayer(sourceId));
}

// The one finished drill for every VIA without one, asked once; false with the reason when stopped.
bool completeViaDrills(const ManufacturingSession &session, QString *error) {
    const ViaDrillData survey = collectViaDrillData(*session.project);
    if (!survey.invalid.isEmpty()) {
        const ViaDrillRecord &first = survey.invalid.first();
        return fail(error, QStringLiteral("VIA '%1' on CAD layer '%2' has invalid geometry: drill %3 mm, copper %4 mm. "
                                          "Edit this VIA before export.")
                               .arg(first.viaId, first.layerId, QString::number(first.drillDiameter, 'f', 3),
                                    QString::number(first.copperDiameter, 'f', 3)));
    }
    const int missing = int(survey.missing.size());
    if (missing == 0)
        return true;
    const double largest = std::floor(1000.0 * maximumFinishedDrill(survey)) / 1000.0;
    if (largest < 0.001)
        return fail(error, QStringLiteral("One or more VIA copper diameters are too small to assign a valid finished "
                                          "drill diameter."));
    const std::optional<double> answer =
        session.prompts
            ? session.prompts->askDouble(
                  session.window, shown(QStringLiteral("Заполнить отверстия VIA")),
                  shown(QStringLiteral("У %1 VIA не задан конечный диаметр сверления.\nВведите общий диаметр для "
                                       "этих VIA. Уже заданные значения не изменятся.\n\nДопустимо: 0.001–%2 мм. "
                                       "После подтверждения сохраните проект."))
                      .arg(missing)
                      .arg(QString::number(largest, 'f', 3)),
                  std::min(largest, 0.4), 0.001, largest, 3, 0.05)
            : std::nullopt;
    if (!answer)
        return fail(error,
                    QStringLiteral("Gerber/Drill generation cancelled: unfinished VIA drill data was not changed."));
    QString reason;
    int filled = 0;
    if (session.canvas) {
        // One undo step on the canvas, in the history of the layer the fill opens when none is active.
        filled = fillMissingViaDrills(session.canvas->layerEditor(), *answer, &reason,
                                      [&session](const QString &layerId) { return selectLayer(session, layerId); });
    } else {
        filled = assignMissingFinishedDrill(*session.project, *answer, &reason);
    }
    if (filled > 0 && session.markProjectChanged)
        session.markProjectChanged();
    if (filled != missing)
        return fail(error,
                    reason.isEmpty() ? QStringLiteral("Not all missing VIA drill diameters were updated.") : reason);
    if (session.canvas)
        session.canvas->update();
    status(session,
           shown(QStringLiteral("Задан диаметр сверления %1 мм для %2 VIA. Сохраните проект."))
               .arg(QString::number(*answer, 'f', 3))
               .arg(filled),
           10000);
    return true;
}

// What the mapping gives, with the text of an exception it raised.
struct MappingOutcome {
    std::optional<ManufacturingData> mapped;
    QString reason;
    DrillOverlapList overlaps;
    QList<ManufacturingRules::Issue> viaIssues;
    QList<ManufacturingRules::Issue> traceIssues;
};

QString mappingPhase() {
    return Localization::pick("Mapping the board to Gerber and drill data…",
                              "Сопоставление платы с данными Gerber и сверловки…");
}

// The mapping of a copy of the project, started beside the VIA preflight. KiCad has no such check before it plots;
// here the check and the mapping run side by side, and the mapping is taken when the preflight and the steps after
// it leave what the mapping reads as it was copied; otherwise it is dropped and the
// project mapped again. Its revision is set when it is taken: the revision names the data and enters nothing else.
struct MappingAhead {
    CADProject snapshot; // shares every list with the project as it was copied
    bool connectionsCurrent = false;
    QFuture<QString> task;
    MappingOutcome outcome; // written by the task, read once it is done
    std::atomic_bool dropped = false;
};

// Whether the mapping reads the same project from both: the lists it reads still shared, the texts and settings
// equal. The photos, patterns and measurements are not read by it.
bool sameMappingInput(const CADProject &a, const CADProject &b) {
    return a.layers().isSharedWith(b.layers()) && a.electricalConnections().isSharedWith(b.electricalConnections()) &&
           a.componentInstances().isSharedWith(b.componentInstances()) && a.viaLinks().isSharedWith(b.viaLinks()) &&
           a.name() == b.name() && a.manufacturerRules() == b.manufacturerRules() &&
           a.solderMaskSettings() == b.solderMaskSettings();
}

// Started only where a window shows the progress (without one every step runs on this thread) and the project has
// a Board Outline (without one the outline offer may add it).
std::shared_ptr<MappingAhead> startMappingAhead(const ManufacturingSession &session) {
    if (!session.window || !hasBoardOutlineLayer(*session.project))
        return nullptr;
    PerfTrace trace("manufacturing.prepare.mapping_ahead", 0.0);
    auto ahead = std::make_shared<MappingAhead>();
    ahead->snapshot = *session.project;
    ahead->connectionsCurrent = session.connectionsCurrent && session.connectionsCurrent();
    const bool connectionsCurrent = ahead->connectionsCurrent;
    const qint64 revision = manufacturingRevision(QDateTime::currentDateTime());
    // The task holds the state but for its own result, which it drops once no one waits for it.
    ahead->task = startManufacturingTaskOnCopy(ahead->snapshot, [state = std::weak_ptr<MappingAhead>(ahead),
                                                                 connectionsCurrent, revision](const CADProject &copy) {
        const std::shared_ptr<MappingAhead> ahead = state.lock();
        if (!ahead || ahead->dropped)
            return;
        MappingOutcome &out = ahead->outcome;
        out.mapped = mapProjectToManufacturing(copy, revision, &out.reason, &out.overlaps, &out.viaIssues,
                                               &out.traceIssues, connectionsCurrent);
        if (ahead->dropped)
            ahead->outcome = MappingOutcome();
    });
    return ahead;
}

// A mapping started ahead that is not taken: its data is freed on the pool, whoever lets it go last.
void dropMappingAhead(std::shared_ptr<MappingAhead> ahead) {
    if (!ahead)
        return;
    ahead->dropped = true;
    workerPool()->start([ahead = std::move(ahead)]() mutable { ahead.reset(); });
}

bool overlapStoppedMapping(const QString &error) {
    return error.startsWith(QStringLiteral("CAD to Drill mapping failed: Generated drill document is invalid: "
                                           "Overlapping drill holes "));
}

void reviewDrillOverlaps(const ManufacturingSession &session, const DrillOverlapList &overlaps) {
    ViaManufacturingPreflightDialog dialog(describeDrillOverlaps(*session.project, overlaps), session.window);
    if (runDialog(session, dialog) != QDialog::Accepted ||
        dialog.chosenAction() != ViaManufacturingPreflightDialog::OpenAction)
        return;
    const std::optional<ManufacturingCheckRecord> row = dialog.selectedRecord();
    if (!row || !focusPreflightObject(session, *row))
        warn(session, QStringLiteral("Проверка сверлений"),
             QStringLiteral("Не удалось открыть исходный объект. Проверьте указанный слой и ID."));
}

// The preflight runs behind the progress dialog on a copy of the open project: the window behind the dialog still
// paints and may take in background results meanwhile. The check reads only layers, VIAs and links, never a copper
// area's paths, so a plain copy shares nothing the GUI thread writes. What cannot be run becomes an internal error,
// which the review refuses to continue past.
ViaPreflightResult preflightInBackground(const ManufacturingSession &session) {
    std::optional<PerfTrace> copyTrace(std::in_place, "manufacturing.prepare.preflight_copy", 0.0);
    const CADProject copy = *session.project;
    copyTrace.reset();
    ViaPreflightResult result;
    runManufacturingTask(
        session.window, Localization::pick("Checking the VIAs against their MASTER…", "Проверка VIA по MASTER…"),
        [&] { result = runViaManufacturingPreflight(copy); },
        [&](const QString &reason) {
            result = ViaPreflightResult();
            result.internalErrors.append(reason);
        });
    return result;
}

QString profileName(const CADProject &project) {
    return project.manufacturerRules() ? project.manufacturerRules()->name : QString();
}

void reviewViaIssues(const ManufacturingSession &session, const QList<ManufacturingRules::Issue> &issues) {
    ManufacturingRules::ManufacturerIssueDialog dialog(
        profileName(*session.project), ManufacturingRules::ManufacturerIssueDialog::Kind::Via, issues, session.window);
    if (runDialog(session, dialog) != QDialog::Accepted)
        return;
    const std::optional<ManufacturingRules::Issue> issue = dialog.selectedViaIssue();
    if (!issue)
        return;
    ManufacturingCheckRecord row;
    row.layerId = issue->layerId;
    row.layerName = issue->layerId;
    row.objectId = issue->objectId;
    row.message = issue->message;
    if (const ProjectImage *layer = findLayerById(*session.project, issue->layerId)) {
        if (const CADVia *via = findViaById(*layer, issue->objectId)) {
            row.objectPixel = viaPixel(*via);
            row.copperDiameter = 2.0 * via->radius_px * layer->millimetersPerPixel();
            row.drillDiameter = via->drill_diameter_mm;
        }
    }
    if (!focusPreflightObject(session, row))
        warn(session, QStringLiteral("Правила изготовителя"),
             QStringLiteral("Не удалось открыть VIA. Проверьте слой и ID."));
}

void reviewTraceIssues(const ManufacturingSession &session, const QList<ManufacturingRules::Issue> &issues) {
    ManufacturingRules::ManufacturerIssueDialog dialog(profileName(*session.project),
                                                       ManufacturingRules::ManufacturerIssueDialog::Kind::Trace, issues,
                                                       session.window);
    if (runDialog(session, dialog) != QDialog::Accepted)
        return;
    const std::optional<ManufacturingRules::Issue> issue = dialog.selectedTraceIssue();
    if (issue && !focusTraceIssue(session, issue))
        warn(session, QStringLiteral("Правила изготовителя"),
             QStringLiteral("Не удалось открыть дорожку. Проверьте слой и ID."));
}

} // namespace

QString manufacturingProjectGuid(const QString &projectPath, const QString &projectName) {
    const QString identity = projectPath.isEmpty() ? projectName : QFileInfo(projectPath).absoluteFilePath();
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, identity.toUtf8()).toString(QUuid::WithoutBraces).toLower();
}

qint64 manufacturingRevision(const QDateTime &now) {
    return std::max<qint64>(1, now.toMSecsSinceEpoch());
}

bool prepareManufacturingData(const ManufacturingSession &session, ManufacturingData &data, PackageOptions &options,
                              QString *error) {
    if (error)
        error->clear();
    if (!session.project)
        return false;
    // Each step the window waits for before a progress dialog shows is traced on its own.
    {
        PerfTrace trace("manufacturing.prepare.components", 0.0);
        if (session.removeLostComponentInstances && !session.removeLostComponentInstances())
            return fail(error, QStringLiteral("Gerber generation was cancelled because the project contains "
                                              "components whose CAD layer was deleted."));
    }
    {
        PerfTrace trace("manufacturing.prepare.technological_layers", 0.0);
        const auto synchronize = [&session] { synchronizeTechnologicalLayers(session.project->layers()); };
        if (session.changeLayers)
            session.changeLayers(synchronize);
        else
            synchronize();
    }
    std::shared_ptr<MappingAhead> ahead = startMappingAhead(session);
    if (!runViaPreflightDialog(session)) {
        dropMappingAhead(std::move(ahead));
        return false;
    }
    {
        PerfTrace trace("manufacturing.prepare.outline_offer", 0.0);
        offerBoardOutline(session);
    }
    {
        PerfTrace trace("manufacturing.prepare.via_drills", 0.0);
        if (!completeViaDrills(session, error)) {
            dropMappingAhead(std::move(ahead));
            return false;
        }
    }

    const QDateTime now = session.now ? session.now() : QDateTime::currentDateTime();
    const qint64 revision = manufacturingRevision(now);

    // The mapping runs on a copy in the background behind a modal progress dialog, so the open project does not
    // change meanwhile; the copy is dropped before any review, whose jumps may write the open project.
    MappingOutcome outcome;
    {
        std::optional<PerfTrace> snapshotTrace(std::in_place, "manufacturing.prepare.snapshot", 0.0);
        const bool connectionsCurrent = session.connectionsCurrent && session.connectionsCurrent();
        const bool takeAhead = ahead && ahead->connectionsCurrent == connectionsCurrent &&
                               sameMappingInput(ahead->snapshot, *session.project);
        snapshotTrace.reset();
        const auto thrown = [&outcome](const QString &reason) {
            outcome.mapped.reset();
            outcome.reason = reason;
        };
        if (ahead) {
            // Waited for either way, so that two mappings never hold their data at once; one not taken drops its
            // data as it ends.
            ahead->dropped = !takeAhead;
            const QString reason = waitForManufacturingTask(session.window, mappingPhase(), ahead->task);
            if (takeAhead) {
                outcome = std::move(ahead->outcome);
                if (!reason.isEmpty())
                    thrown(reason);
                if (outcome.mapped)
                    setSourceRevision(*outcome.mapped, revision);
            }
            dropMappingAhead(std::move(ahead));
        }
        if (!takeAhead) {
            // The window behind the dialog still paints the open project: the worker maps a copy of its own.
            runManufacturingTaskOnCopy(
                session.window, mappingPhase(), *session.project,
                [&](const CADProject &copy) {
                    outcome.mapped =
                        mapProjectToManufacturing(copy, revision, &outcome.reason, &outcome.overlaps,
                                                  &outcome.viaIssues, &outcome.traceIssues, connectionsCurrent);
                },
                thrown);
        }
    }
    std::optional<ManufacturingData> &mapped = outcome.mapped;
    QString &reason = outcome.reason;
    const DrillOverlapList &overlaps = outcome.overlaps;
    const QList<ManufacturingRules::Issue> &viaIssues = outcome.viaIssues;
    const QList<ManufacturingRules::Issue> &traceIssues = outcome.traceIssues;

    if (mapped) {
        data = std::move(*mapped);
        // A project without a name is known by its file, as its export's folder and ZIP already are.
        const QString projectName = manufacturingProjectName(session.project->name(), session.projectPath);
        data.document.projectName = projectName;
        data.drill.projectName = projectName;
        options.creationTime = now;
        options.projectGuid = manufacturingProjectGuid(session.projectPath, session.project->name());
        options.revision = QString::number(revision);
        options.checkManufacturerRules = true;
        options.manufacturerRules = session.project->manufacturerRules();
        return true;
    }
    // A review takes over only when the mapping stopped on what it lists; any other failure keeps its message.
    if (!overlaps.overlaps.isEmpty() && overlapStoppedMapping(reason)) {
        reviewDrillOverlaps(session, overlaps);
        reason.clear();
    } else if (!viaIssues.isEmpty()) {
        reviewViaIssues(session, viaIssues);
        reason.clear();
    } else if (!traceIssues.isEmpty()) {
        reviewTraceIssues(session, traceIssues);
        reason.clear();
    }
    return fail(error, reason);
}

bool runViaPreflightDialog(const ManufacturingSession &session) {
    clearGuide(session);
    if (session.repaintOverlays)
        session.repaintOverlays();
    const ViaPreflightResult result = preflightInBackground(session);
    if (preflightNeedsReview(result)) {
        ViaManufacturingPreflightDialog dialog(result, session.window);
        if (runDialog(session, dialog) != QDialog::Accepted)
            return false;
        if (dialog.chosenAction() == ViaManufacturingPreflightDialog::ContinueAction) {
            status(session,
                   shown(QStringLiteral(
                             "VIA preflight продолжен оператором: %1 жёлтых предупреждений, красных ошибок нет."))
                       .arg(countRecordsToCheck(result.records)),
                   7000);
            return preflightAllowsContinue(result);
        }
        if (dialog.chosenAction() == ViaManufacturingPreflightDialog::OpenAction) {
            const std::optional<ManufacturingCheckRecord> row = dialog.selectedRecord();
            if (!row || !focusPreflightObject(session, *row))
                warn(session, QStringLiteral("Проверка VIA перед Gerber"),
                     QStringLiteral("Не удалось открыть выбранную VIA для исправления."));
        }
        return false;
    }
    if (result.linkCount > 0)
        status(session,
               shown(QStringLiteral("VIA preflight: %1 физических VIA проверено, отклонений более 0,025 мм нет."))
                   .arg(result.linkCount),
               5000);
    return true;
}

bool focusPreflightObject(const ManufacturingSession &session, const ManufacturingCheckRecord &row) {
    if (!session.project)
        return false;
    const ProjectImage *layer = findLayerById(*session.project, row.layerId);
    if (!layer)
        return false;
    int viaIndex = -1;
    for (int i = 0; i < layer->vias().size(); ++i) {
        if (layer->vias().at(i).id == row.objectId) {
            viaIndex = i;
            break;
        }
    }
    bool component = false;
    if (!row.componentInstanceId.isEmpty()) {
        for (const ComponentLibrary::ComponentInstance &instance : session.project->componentInstances())
            component = component || (instance.id == row.componentInstanceId && instance.layer_id == row.layerId);
    }
    if ((viaIndex < 0 && !component) || !session.selectLayer)
        return false;
    if (!selectLayer(session, row.layerId))
        return false;
    CADCanvas &canvas = *session.canvas;
    canvas.cancelPendingOperations();
    if (component) {
        if (!canvas.selectComponentInstance(row.componentInstanceId))
            return false;
    } else {
        canvas.setSelectedObject(ObjectRef{ObjectKind::Via, row.layerId, row.objectId});
    }
    canvas.setZoomAt(canvas.zoom(), row.objectPixel);
    if (row.moveToMaster) {
        canvas.startMoveSelection();
        ViaProjectionGuide guide;
        guide.center = row.masterPixel;
        guide.copperDiameterMillimeters = row.copperDiameter;
        guide.drillDiameterMillimeters = row.drillDiameter;
        guide.sourceLayerName = row.masterLayerName;
        guide.sourceViaId = row.masterObjectId;
        guide.liveViaId = row.objectId;
        guide.hasTargetVia = true;
        guide.targetViaCenter = row.objectPixel;
        guide.offsetMillimeters = row.distanceMillimeters;
        guide.warningOffsetMillimeters = 0.025;
        guide.maximumOffsetMillimeters = 0.05;
        guide.offsetAllowanceMillimeters = 1e-6;
        guide.millimetersPerPixel = row.millimetersPerPixel;
        if (session.viaMoveGuide)
            *session.viaMoveGuide = guide;
        if (session.viaMoveGuideLayerId)
            *session.viaMoveGuideLayerId = row.layerId;
    } else {
        clearGuide(session);
    }
    if (session.repaintOverlays)
        session.repaintOverlays();
    canvas.setLoupeVisible(true);
    if (row.moveToMaster)
        status(session,
               shown(QStringLiteral("VIA preflight: переместите VIA слоя %1 к центру MASTER (Δ %2 мм), отпустите ЛКМ "
                                    "и повторите проверку Gerber.%3"))
                   .arg(row.layerName, QString::number(row.distanceMillimeters, 'f', 6),
                        row.message.isEmpty() ? QString() : QLatin1Char(' ') + shown(row.message)),
               18000);
    else
        status(session,
               shown(QStringLiteral("VIA preflight: выбрана VIA слоя %1. %2")).arg(row.layerName, shown(row.message)),
               18000);
    return true;
}

bool focusGndViaWithoutLayerSettings(const ManufacturingSession &session, const QString &layerId,
                                     const QString &viaId) {
    if (!session.project)
        return false;
    const ProjectImage *layer = nullptr;
    const CADVia *via = nullptr;
    for (const ProjectImage &candidate : session.project->layers()) {
        if (candidate.id() != layerId)
            continue;
        via = findViaById(candidate, viaId);
        if (via) {
            layer = &candidate;
            break;
        }
    }
    if (!layer)
        return false;
    ManufacturingCheckRecord row;
    row.layerId = layerId;
    row.layerName = layer->name();
    row.objectId = viaId;
    row.objectPixel = viaPixel(*via);
    row.message = QStringLiteral("GND: VIA без настроек по слоям / VIA without layer contact settings: ") + viaId;
    const double radius = via->radius_px;
    if (!focusPreflightObject(session, row))
        return false;
    const double zoom = std::max(1.0, std::min(16.0, 12.0 / std::max(radius, 0.1)));
    session.canvas->setZoomAt(std::max(zoom, session.canvas->zoom()), row.objectPixel);
    return true;
}

bool focusTraceIssue(const ManufacturingSession &session, const std::optional<ManufacturingRules::Issue> &issue) {
    if (!issue || !session.selectLayer || !session.canvas || !session.project)
        return false;
    const ProjectImage *layer = findLayerById(*session.project, issue->layerId);
    if (!layer)
        return false;
    int index = -1;
    for (int i = 0; i < layer->traces().size(); ++i) {
        if (layer->traces().at(i).id == issue->objectId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const QPointF center = traceBoundingRect(layer->traces().at(index)).center();
    if (!selectLayer(session, issue->layerId))
        return false;
    CADCanvas &canvas = *session.canvas;
    canvas.cancelPendingOperations();
    canvas.setSelectedObject(ObjectRef{ObjectKind::Trace, issue->layerId, issue->objectId});
    canvas.setZoomAt(canvas.zoom(), center);
    status(session, QStringLiteral("TRACE preflight: ") + shown(issue->message), 18000);
    return true;
}

} // namespace Gerber
