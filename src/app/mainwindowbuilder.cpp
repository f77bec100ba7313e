#include "mainwindowbuilder.h"

#include "actionrouting.h"
#include "applicationmenutranslator.h"
#include "applicationstylesheet.h"
#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvascallbacks.h"
#include "canvasobjectdialogs.h"
#include "derivedlayercommands.h"
#include "dialogscreenfit.h"
#include "docks.h"
#include "electricalviewsinstall.h"
#include "freedmemory.h"
#include "helpcenter.h"
#include "imagedecoding.h"
#include "incrementalconnectivity.h"
#include "jobrunner.h"
#include "languagesettings.h"
#include "languageswitch.h"
#include "layeroverlaypanel.h"
#include "mainwindowlanguage.h"
#include "menubuilders.h"
#include "pcbboardviewpanel.h"
#include "previewbars.h"
#include "projectbackgroundwork.h"
#include "projecttreecommands.h"
#include "propertiespanel.h"
#include "qtuserprompts.h"
#include "recentprojects.h"
#include "recoverytimer.h"
#include "startupoverlay.h"
#include "statusbarlabels.h"
#include "uitextcatalog.h"
#include "workspace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

// The artwork is compiled into this static library; registering it is idempotent enough to do on every
// start-up path (the program and the tests).
static void registerArtwork() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(velmora_app);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
constexpr int kStartupOverlayMs = 4000;
constexpr QSize kInitialWindowSize(1500, 900);
} // namespace

MainWindowContext::MainWindowContext() = default;
MainWindowContext::~MainWindowContext() {
    // The session, the language holders and the recent list are created after the window, but widgets of the
    // window (the canvas, the clean view, the menus) keep pointers to them until they are gone: the session's
    // rebuild and the window go first, then the rest in reverse order of creation.
    settleRecoverySnapshotOnExit(*this);
    if (session)
        session->connectivityRebuild.reset();
    window.reset();
    session.reset();
    // The jobs of the session and the window were asked to stop as their runners went, and one may still be on its
    // way out (an audit between two checks, a rebuild between two detectors): the program ends next, and none may
    // still run while its static objects are destroyed.
    waitForAllJobs();
}

void prepareApplication(QApplication &application) {
    limitAllocatorArenas();
    registerArtwork();
    application.setWindowIcon(QIcon(QStringLiteral(":/resources/Velmora_CAD_Bright.ico")));
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    setImageAllocationLimit(2048);
}

std::unique_ptr<MainWindowContext> buildMainWindow(QApplication &application, const MainWindowOptions &options) {
    registerArtwork();
    auto context = std::make_unique<MainWindowContext>();
    MainWindowContext &ctx = *context;
    ctx.application = &application;
    ctx.settingsPath = options.settingsPath;
    if (options.prompts) {
        ctx.prompts = options.prompts;
    } else {
        ctx.ownPrompts = std::make_unique<QtUserPrompts>();
        ctx.prompts = ctx.ownPrompts.get();
    }
    if (options.opener) {
        ctx.opener = options.opener;
    } else {
        ctx.ownOpener = std::make_unique<QtDesktopOpener>();
        ctx.opener = ctx.ownOpener.get();
    }

    ctx.window = std::make_unique<QMainWindow>();
    ctx.window->setObjectName(QStringLiteral("mainWindow"));

    // Recovery: no project is open, so the snapshot timer waits until one is.
    ctx.recoverySettingsPath = options.recoverySettingsPath;
    ctx.recoveryFolder = options.recoveryFolder;
    ctx.recoverySettings = ProjectRecovery::loadSettings(ctx.recoverySettingsPath);
    ctx.recoveryTimer = new QTimer(ctx.window.get());
    ctx.recoveryTimer->setSingleShot(true);

    createStatusBarLabels(ctx);

    ctx.language = std::make_unique<LanguageSettings>(ctx.settingsPath);
    // Installed before the translator, so that a dialog is fitted to its screen after its texts are translated.
    installDialogScreenFit(application);
    ctx.translator = std::make_unique<Localization::ApplicationMenuTranslator>(&application);

    ctx.window->setWindowTitle(QStringLiteral("Velmora Corvane"));
    ctx.window->resize(kInitialWindowSize);

    createLanguageCornerWidget(ctx);

    ctx.footprintPresets = ComponentLibrary::smdFootprintPresets();
    ctx.rememberedFootprintPresetId = ComponentLibrary::loadLastSmdFootprintPreset(ctx.settingsPath);
    if (!ComponentLibrary::findSmdFootprintPreset(ctx.footprintPresets, ctx.rememberedFootprintPresetId)) {
        ctx.rememberedFootprintPresetId = ComponentLibrary::kDefaultSmdFootprintPreset;
    }
    buildMenusAndToolbars(ctx);

    buildDocks(ctx);
    buildCentralWorkspace(ctx);
    connectCanvasCallbacks(ctx);
    connectComponentPlacement(ctx);
    connectCanvasObjectDialogs(ctx);
    connectComponentRecognition(ctx);
    connectProjectTree(ctx);
    connectPropertiesPanel(ctx);
    connectPreviewBars(ctx);
    connectActionRouting(ctx);
    installElectricalViews(ctx);

    MainWindowContext *raw = &ctx;
    QObject::connect(ctx.languageButton, &QToolButton::clicked, ctx.window.get(),
                     [raw] { toggleInterfaceLanguage(*raw); });

    applyMainWindowLanguage(ctx);
    application.setStyleSheet(applicationStyleSheet());
    return context;
}

QRect initialWindowGeometry(const QRect &available) {
    const QSize size = kInitialWindowSize.boundedTo(available.size());
    return QRect(available.topLeft() +
                     QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2),
                 size);
}

bool opensMaximized(const QRect &available) {
    return available.width() < kInitialWindowSize.width() || available.height() < kInitialWindowSize.height();
}

void showMainWindow(MainWindowContext &context) {
    QMainWindow *window = context.window.get();
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isEmpty()) {
        window->resize(kInitialWindowSize);
        window->show();
    } else {
        // On a screen too small for the window it opens maximised, so that its docks and status bar stay on it.
        window->setGeometry(initialWindowGeometry(available));
        if (opensMaximized(available))
            window->showMaximized();
        else
            window->show();
        // The frame comes on top of the window's own size once the window system has placed it.
        if (!window->isMaximized() && !available.contains(window->frameGeometry()))
            window->showMaximized();
    }
    LoadingAnimation::showStartupOverlay(context.window.get(), context.language->language() == kLanguageRussian,
                                         kStartupOverlayMs);
}
