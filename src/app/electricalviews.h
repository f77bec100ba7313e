#pragma once

#include "objectkind.h"
#include "phrasepairs.h"

#include <QString>
#include <QStringList>

#include <optional>

struct MainWindowContext;
class ProjectImage;

// How the user sees connectivity in the main window: the highlighted network, the electrical markers of the active
// layer, the result of a background rebuild, the two summaries of the "Электрические цепи" menu and the net of a
// picked footprint pin. GUI thread only.

// No background rebuild is outstanding and the last one did not fail: connectivity may be shown as current.
bool connectivityTrusted(const MainWindowContext &context);

// The active layer when it is a derived layer of the open project; null otherwise.
ProjectImage *activeDerivedLayer(MainWindowContext &context);
// The same, to read: the project's layer list is not made its own (copied) when a worker's copy shares it.
const ProjectImage *activeDerivedLayer(const MainWindowContext &context);

// The active layer while it is open for work as a copper CAD layer; null otherwise.
const ProjectImage *workingCadLayer(const MainWindowContext &context);

// A layer as messages name it: its name, or its id when it has none.
QString layerDisplayName(const ProjectImage &layer);

// Applies the highlighted network (and those reached from it through resistors) and the selected pin to the canvas,
// then the markers. A network that no longer exists is forgotten; untrusted connectivity highlights nothing.
void highlightNetwork(MainWindowContext &context);

// The electrical markers of the active layer while the markers action is on, connectivity is trusted and a CAD layer
// is open for work: connected and unconnected objects, dangling trace ends and the findings of the current audit
// (the audit label shows while there is none, or says why the audit failed). Otherwise the markers are cleared.
void updateElectricalMarkers(MainWindowContext &context);

// The background rebuild's completion.
void onConnectivityRebuildFinished(MainWindowContext &context, bool ok);

// "Обновить электрические соединения" and "Проверить электрические цепи...".
void showElectricalConnectionSummary(MainWindowContext &context);
void showElectricalCheckSummary(MainWindowContext &context);

// A picked footprint pin (layer, its component pad id, label "R1:2", component id): its net in the properties panel,
// on the canvas and in the status bar.
void showFootprintPinNet(MainWindowContext &context, ProjectImage *layer, const QString &componentPadId,
                         const QString &pinLabel, const QString &componentId);

// The resistor action was switched: the selected pin's net again, else the selected object's properties.
void showSelectedPinNet(MainWindowContext &context);

// The network of the selected object (layer, kind, index) becomes the highlighted one (none
// while connectivity is being rebuilt); a selection clears the selected footprint pin; the highlight is applied.
void highlightNetworkOfSelection(MainWindowContext &context, const ProjectImage *layer, std::optional<ObjectKind> kind,
                                 int index);

// A fixed text of these views in the interface language (names are filled in afterwards).
inline QString uiText(const QString &text) {
    return Localization::interfaceText(text);
}

// Lines that are each a text of their own (a summary with its counts filled in), in the interface language and
// joined by line breaks.
inline QString uiLines(QStringList lines) {
    for (QString &line : lines)
        line = Localization::interfaceText(line);
    return lines.join(QLatin1Char('\n'));
}

// Shows a status bar message as given (already in the interface language).
void showElectricalStatus(MainWindowContext &context, const QString &text, int milliseconds);
