#pragma once

#include "catalogload.h"
#include "componentcatalog.h"
#include "librarymodule.h"

#include <QString>

class QWidget;
struct MainWindowContext;
template <typename T> class QFutureWatcher;

namespace ComponentLibrary {
class Panel;
struct SmdFootprintPreset;
} // namespace ComponentLibrary

// What the main window keeps of the component library: the dock's panel, the library root resolved at start-up,
// the last loaded catalog and its message, the state of the one background load of the run, and the module that
// later library commands consult.
struct ComponentLibraryState {
    ComponentLibrary::Panel *panel = nullptr;
    QString libraryRoot;
    ComponentLibrary::ComponentCatalog catalog;
    QString libraryMessage;
    bool catalogLoaded = false;
    bool catalogLoading = false;
    bool footprintEditorPending = false;
    ComponentLibrary::Module module;
    QFutureWatcher<ComponentLibrary::CatalogLoadResult> *loadWatcher = nullptr;
};

// The panel inside the Component Library dock, given the dock's contents widget, with its callbacks; the load
// watcher. The library root is resolved here, once.
void buildComponentLibraryPanel(MainWindowContext &context, QWidget *contents);
// The canvas's placement reports go to the panel and its placement bar back to the canvas; called once the
// canvas exists.
void connectComponentPlacement(MainWindowContext &context);

// The background load body: loadLibrary with the root and the factory catalog folder; never throws.
ComponentLibrary::CatalogLoadResult runCatalogLoadTask(const QString &libraryRoot);
// Shows the dock, and starts the one load of the run unless the catalog is loaded or loading; once loaded it
// reports the module's status.
void startComponentCatalogLoad(MainWindowContext &context);
void onComponentCatalogLoaded(MainWindowContext &context);

// The Component Library menu and the canvas's library requests.
void openComponentLibrary(MainWindowContext &context);
void openFootprintLibrary(MainWindowContext &context);
// The footprint editor, at once when the catalog is loaded, else once the load has finished.
void openFootprintEditor(MainWindowContext &context);

// Places the footprint of the SMD preset with that code again; an unknown code does nothing.
void repeatFootprintPlacement(MainWindowContext &context, const QString &presetCode);
// The repeat action names the preset it repeats.
void showRepeatFootprintPreset(MainWindowContext &context, const ComponentLibrary::SmdFootprintPreset &preset);
