/*
 * Runs the component library dock: builds its panel, loads the catalog on a worker thread and
 * carries placements between panel, canvas and status bar. The open functions ask the panel for a
 * page or the editor and rely on startComponentCatalogLoad, which starts the load the first time
 * and consults the library module afterwards. The result returns through the watcher to
 * onComponentCatalogLoaded, which fills the panel and opens a footprint editor that was waiting.
 * Two flags in ComponentLibraryState hold this to one load. buildComponentLibraryPanel has to come
 * first, as loading uses the panel and watcher it creates without a null check.
 */
#include "componentlibrarycommands.h"

#include "actionfactory.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "catalogfile.h"
#include "componentinstances.h"
#include "languagesettings.h"
#include "librarypanel.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "smdfootprintpresets.h"
#include "uitextcatalog.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Widths in pixels requested from resizeDocks, which still keeps the dock within its minimum and
// maximum size.
constexpr int kDockWidthWithDetails = 760;
constexpr int kDockWidthWithoutDetails = 360;

// Falls back to the English text while there are no language settings, so a prompt still gets its
// title.
QString catalogueText(const MainWindowContext &context, int id) {
    return context.language ? context.language->text(id) : uiText(id, kLanguageEnglish);
}

// A timeout of 0 keeps the text until another message replaces it; showPlacementState relies on
// this for its hints.
void showStatus(MainWindowContext &context, const QString &text, int timeoutMs) {
    context.window->statusBar()->showMessage(text, timeoutMs);
}

void showLibraryDock(MainWindowContext &context) {
    if (!context.componentLibraryDock)
        return;
    // raise is needed besides show: a dock tabbed together with others can be visible and still
    // lie behind another tab.
    context.componentLibraryDock->show();
    context.componentLibraryDock->raise();
}

// The panel reports its detail page; the dock widens for it once the panel has laid itself out again.
void resizeDockForDetails(MainWindowContext &context, bool open) {
    // The lambda runs from the event loop after this function has returned, so it holds a pointer
    // to the context, which must outlive the window. The window is the timer's receiver: if it is
    // destroyed first, the call is dropped.
    MainWindowContext *ctx = &context;
    QTimer::singleShot(0, context.window.get(), [ctx, open] {
        // The dock's content has just shown or hidden its details page: its size limits must be current before
        // the docks share the width out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (ctx->componentLibraryDock)
            ctx->window->resizeDocks({ctx->componentLibraryDock},
                                     {open ? kDockWidthWithDetails : kDockWidthWithoutDetails}, Qt::Horizontal);
    });
}

void startComponentPlacement(MainWindowContext &context, const ComponentLibrary::DefinitionSnapshot &snapshot) {
    const QString prefix = referencePrefixForType(snapshot);
    // Without a project the canvas refuses the placement with its own message, as it does without a CAD layer.
    const QString reference = nextReferenceDesignator(context.project ? *context.project : CADProject(), prefix);
    QString error;
    if (!context.canvas->startComponentPlacement(snapshot, reference, &error))
        context.prompts->information(context.window.get(), catalogueText(context, 97), error);
}

// The canvas places definition snapshots, so the bare footprint is first wrapped in one under its
// display name. Unlike startComponentPlacement, no reference designator is worked out here.
void startFootprintPlacement(MainWindowContext &context, const ComponentLibrary::FootprintDefinition &footprint) {
    const ComponentLibrary::DefinitionSnapshot snapshot = ComponentLibrary::forwardUnassignedFootprintComponent(
        footprint, footprint.display_name, context.componentLibrary.panel->catalog());
    QString error;
    if (!context.canvas->startFootprintPlacement(snapshot, &error))
        context.prompts->information(context.window.get(), catalogueText(context, 97), error);
}

void acceptPlacement(MainWindowContext &context) {
    QString error;
    // Accepting changes the project in memory, hence the reminder to save the file. A refusal
    // brings the canvas's reason in a warning and writes nothing to the status bar.
    if (context.canvas->commitComponentPlacement(&error)) {
        showStatus(context,
                   Localization::pick("Component saved in the CAD project. Save the .vlm file to keep it.",
                                      "Компонент сохранён в CAD-проекте. Сохраните файл .vlm, чтобы не потерять его."),
                   6000);
    } else {
        context.prompts->warning(context.window.get(),
                                 Localization::pick("Component placement", "Установка компонента"), error);
    }
}

void cancelPlacement(MainWindowContext &context) {
    context.canvas->cancelComponentPlacement();
    showStatus(context,
               Localization::pick("Component placement cancelled; project data was not changed.",
                                  "Установка компонента отменена; данные проекта не изменены."),
               4000);
}

void showPlacementState(MainWindowContext &context, bool active, bool positioned) {
    // The panel hears of the end of a placement too. After that the status bar is left alone,
    // because acceptPlacement and cancelPlacement write the closing message themselves.
    context.componentLibrary.panel->setPlacementActive(active, positioned);
    if (!active)
        return;
    showLibraryDock(context);
    const bool footprint = context.canvas && context.canvas->isPlacingFootprintOnly();
    QString message;
    // Two questions give four hints: is the position fixed, and is it a bare footprint. The
    // combined test has to come first, since the plain positioned test after it would also catch
    // footprints.
    if (positioned && footprint)
        message = Localization::pick("Footprint position fixed — Accept or Cancel.",
                                     "Позиция посадочного места зафиксирована — «Принять» или «Отмена».");
    else if (positioned)
        message = Localization::pick("Component position fixed — Accept or Cancel.",
                                     "Позиция компонента зафиксирована — «Принять» или «Отмена».");
    else if (footprint)
        message = Localization::pick("Place footprint: click to fix its position.",
                                     "Установка посадочного места: щёлкните, чтобы зафиксировать позицию.");
    else
        message = Localization::pick("Place: click to fix. Move: hold the left mouse button, drag, and release.",
                                     "Установка: щёлкните для фиксации. Перемещение: зажмите левую кнопку мыши, "
                                     "перетащите и отпустите.");
    showStatus(context, message, 0);
}

} // namespace

// The panel gets the dock's contents widget as its parent; library.panel is a plain pointer beside
// that. Unlike catalogueText, this needs the language settings to exist already.
void buildComponentLibraryPanel(MainWindowContext &context, QWidget *contents) {
    ComponentLibraryState &library = context.componentLibrary;
    library.libraryRoot = ComponentLibrary::libraryRootPath(QString());
    auto *panel = new ComponentLibrary::Panel(contents);
    library.panel = panel;
    panel->setServices(context.prompts, context.opener, context.settingsPath);
    MainWindowContext *ctx = &context;
    panel->setDetailsVisibilityCallback([ctx](bool open) { resizeDockForDetails(*ctx, open); });
    // The catalog has not been loaded at this point; onComponentCatalogLoaded hands the panel the
    // loaded one.
    panel->setCatalog(library.catalog, library.libraryRoot);
    panel->setLanguage(context.language->language());
    panel->setStorageWarning(QString());
    panel->setPlaceComponentCallback(
        [ctx](const ComponentLibrary::DefinitionSnapshot &snapshot) { startComponentPlacement(*ctx, snapshot); });
    panel->setPlaceFootprintCallback(
        [ctx](const ComponentLibrary::FootprintDefinition &footprint) { startFootprintPlacement(*ctx, footprint); });

    // The watcher is connected before it is given a future, so a load that ends quickly cannot
    // finish unnoticed. It belongs to the window, and its handler runs on the GUI thread.
    library.loadWatcher = new QFutureWatcher<ComponentLibrary::CatalogLoadResult>(context.window.get());
    QObject::connect(library.loadWatcher, &QFutureWatcher<ComponentLibrary::CatalogLoadResult>::finished,
                     context.window.get(), [ctx] { onComponentCatalogLoaded(*ctx); });
}

void connectComponentPlacement(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    ComponentLibrary::Panel *panel = context.componentLibrary.panel;
    // Without a canvas or a panel nothing is connected, and nothing here tries again later. The
    // callbacks below hold both as raw pointers, so each must live as long as the other can call
    // it.
    if (!canvas || !panel)
        return;
    MainWindowContext *ctx = &context;
    canvas->setOpenComponentLibraryCallback([ctx] { openComponentLibrary(*ctx); });
    canvas->setOpenFootprintLibraryCallback([ctx] { openFootprintLibrary(*ctx); });
    canvas->setPlacementRotationCallback([panel](double degrees) { panel->setPlacementRotation(degrees); });
    canvas->setPlacementStateCallback(
        [ctx](bool active, bool positioned) { showPlacementState(*ctx, active, positioned); });
    panel->setRotationCallbacks([canvas](double step) { canvas->setPlacementRotationStep(step); },
                                [canvas](double degrees) { canvas->setPlacementRotation(degrees); });
    // Rotating and mirroring go straight to the canvas. Accepting and cancelling pass through the
    // functions above, which add the messages for the user.
    panel->setPlacementButtonCallbacks([canvas] { canvas->rotatePlacement90(); },
                                       [canvas] { canvas->togglePlacementMirror(); }, [ctx] { acceptPlacement(*ctx); },
                                       [ctx] { cancelPlacement(*ctx); });
}

// Runs on a pool thread, so it works from its argument and touches neither the context nor the
// panel. An exception inside the load comes back as a result with its message set.
ComponentLibrary::CatalogLoadResult runCatalogLoadTask(const QString &libraryRoot) {
    return WorkerGuard::run(
        [&] { return ComponentLibrary::loadLibrary(libraryRoot, ComponentLibrary::factoryCatalogDirectory()); },
        QStringLiteral("Unexpected error while loading the component catalog."),
        WorkerGuard::failedWith(&ComponentLibrary::CatalogLoadResult::message));
}

void startComponentCatalogLoad(MainWindowContext &context) {
    ComponentLibraryState &library = context.componentLibrary;
    showLibraryDock(context);
    library.panel->setFocus();
    // A loaded catalog is not read again. The module, whose status was set from the load's result,
    // is asked instead, and the user hears of it only when the answer is not ok.
    if (library.catalogLoaded) {
        ComponentLibrary::GatewayRequest request;
        request.languageCode = languageCode(context.language->language());
        request.projectName = context.project ? context.project->name() : QString();
        request.activeImageId = context.activeImageId();
        const ComponentLibrary::GatewayResult result = library.module.execute(request, false);
        if (!result.ok)
            context.prompts->warning(context.window.get(), catalogueText(context, 97), result.message);
        return;
    }
    // A second request during the load has shown and focused the dock by now; the finish of the
    // running load serves both.
    if (library.catalogLoading)
        return;
    // The flag and the panel's loading state are set before the worker starts and are both cleared
    // in onComponentCatalogLoaded.
    library.catalogLoading = true;
    library.panel->setLoading(true);
    library.loadWatcher->setFuture(QtConcurrent::run(workerPool(), runCatalogLoadTask, QString(library.libraryRoot)));
}

void onComponentCatalogLoaded(MainWindowContext &context) {
    ComponentLibraryState &library = context.componentLibrary;
    const QFuture<ComponentLibrary::CatalogLoadResult> future = library.loadWatcher->future();
    // A future can finish without a result, for example when it was cancelled, and result() must
    // not be called then; a default result stands in.
    const ComponentLibrary::CatalogLoadResult result =
        future.resultCount() > 0 ? future.result() : ComponentLibrary::CatalogLoadResult();
    library.catalog = result.catalog;
    library.libraryMessage = result.message;
    // Set even when the load failed, so a failed load is not repeated in this run and later
    // requests take the module branch.
    library.catalogLoaded = true;
    library.catalogLoading = false;
    library.module.setStatus(result.ok ? 1 : 0, result.message);
    ComponentLibrary::Panel *panel = library.panel;
    panel->setCatalog(library.catalog, QString(library.libraryRoot));
    panel->setExternalFootprints(result.externalFootprints);
    panel->setStorageWarning(result.message);
    // Loading ends for the panel after the catalog, footprints and warning are in, so it does not
    // leave that state with its old contents.
    panel->setLoading(false);
    // The flag is cleared before the call is queued, so one wait opens one editor. The zero timer
    // lets this handler finish first, and the call is dropped if the panel is destroyed meanwhile.
    if (library.footprintEditorPending) {
        library.footprintEditorPending = false;
        QTimer::singleShot(0, panel, [panel] { panel->editFootprints(); });
    }
    if (!result.ok)
        showStatus(
            context,
            Localization::pick("Component catalog could not be loaded.", "Не удалось загрузить каталог компонентов."),
            6000);
}

void openComponentLibrary(MainWindowContext &context) {
    context.componentLibrary.panel->showComponentBrowser();
    startComponentCatalogLoad(context);
}

void openFootprintLibrary(MainWindowContext &context) {
    context.componentLibrary.panel->showFootprintBrowser();
    startComponentCatalogLoad(context);
}

void openFootprintEditor(MainWindowContext &context) {
    ComponentLibraryState &library = context.componentLibrary;
    showLibraryDock(context);
    if (library.catalogLoaded) {
        library.panel->editFootprints();
        return;
    }
    // Set before the load is requested. This also covers a load already running:
    // startComponentCatalogLoad then returns early, and the finish handler finds the flag.
    // Repeated requests during the load still open one editor.
    library.footprintEditorPending = true;
    startComponentCatalogLoad(context);
}

void showRepeatFootprintPreset(MainWindowContext &context, const ComponentLibrary::SmdFootprintPreset &preset) {
    QAction *quick = context.toolbars.quickFootprintAction;
    if (!quick)
        return;
    // A display name of 0603 gives the button text "FP 0603"; the tooltip carries the preset's
    // full name.
    quick->setText(QStringLiteral("FP ") + preset.snapshot.footprint.display_name);
    quick->setToolTip(QStringLiteral("Repeat footprint placement: %1").arg(preset.name));
}

void repeatFootprintPlacement(MainWindowContext &context, const QString &presetCode) {
    const ComponentLibrary::SmdFootprintPreset *preset =
        ComponentLibrary::findSmdFootprintPreset(context.footprintPresets, presetCode);
    if (!preset)
        return;
    context.componentLibrary.panel->showFootprintBrowser();
    QString error;
    // A refusal returns before anything is remembered, so the stored preset, the repeat button and
    // the check marks stay with the last one that started.
    if (!context.canvas->startFootprintPlacement(preset->snapshot, &error)) {
        context.prompts->information(context.window.get(), catalogueText(context, 68), error);
        return;
    }
    context.rememberedFootprintPresetId = presetCode;
    ComponentLibrary::saveLastSmdFootprintPreset(context.settingsPath, presetCode);
    showRepeatFootprintPreset(context, *preset);
    // Leaves checked just the actions with this code. setChecked emits toggled but not triggered,
    // so slots connected to triggered do not run.
    for (QAction *action : std::as_const(context.actions.footprintPresets))
        action->setChecked(action->property("smdPresetCode").toString() == presetCode);
}
