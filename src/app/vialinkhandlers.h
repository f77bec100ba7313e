#pragma once

#include "objectkind.h"

#include <QString>

#include <optional>

struct MainWindowContext;
struct ProjectSession;
class ProjectImage;

// The main window's handlers of waiting MASTER VIAs and automatic VIA linking, installed on the canvas, and the VIA
// markers of the active layer. GUI thread only.

// The canvas's MASTER VIA callback: a VIA placed on the MASTER layer of a group is linked to a Bottom VIA where it
// can be and waits for its counterparts on the other layers; a VIA placed on another layer links to the nearest
// waiting MASTER VIA within the capture zone. The writes it makes on other layers and in the links join the undo
// step of the placement that reported the VIA.
void registerMasterVia(MainWindowContext &context, ProjectImage *layer, int viaIndex);

// Aligns and links a VIA of a non-MASTER layer to the nearest waiting MASTER VIA projected onto its layer.
void completeViaAlignment(MainWindowContext &context, ProjectImage *layer, int viaIndex);

// The key of the waiting MASTER VIA that a VIA stands for (itself or its link's MASTER); empty when none.
QString pendingMasterViaKey(const ProjectSession &session, const ProjectImage *layer, int viaIndex);

// "Завершить распространение" (finish) and "Отменить связь": the MASTER VIA stops waiting; cancelling also takes the
// link id off every VIA that carries it, as one undo step of the active layer.
void endViaPropagationOrUnlink(MainWindowContext &context, ProjectImage *layer, int viaIndex, bool finish);

// The canvas's selection callback: picks the target of a running VIA alignment and refreshes the views that
// follow the selection.
void selectViaAlignmentTarget(MainWindowContext &context, ProjectImage *layer, std::optional<ObjectKind> kind,
                              int index);

// The projected VIA markers of the active CAD layer.
void refreshViaProjections(MainWindowContext &context);

// Ends the registrations of one placement: what they wrote on other layers and in the links joins the placement's
// undo step. The selection callback runs it; so does every handler that edits VIA links.
void finishViaRegistration(MainWindowContext &context);
