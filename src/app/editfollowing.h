#pragma once

#include "editrecord.h"

struct MainWindowContext;

// How the connectivity followed one edit.
enum class EditFollowing {
    Nothing,    // nothing to follow (a layer switch, a move still dragged, a trace drawn that touches nothing yet)
    InPlace,    // the contacts of what the edit touched were found again at once
    Worker,     // followed at its cost on the worker (a plane's refill), the result published within the moment
    Background, // left to the background rebuild, which shows its progress until the result is in
    Rebuilt,    // rebuilt at once (no background worker)
};

// Hands the record of an edit to everything that follows the project: the VIA link upkeep, then the
// connectivity (the copper fills of the planes the edit reaches included), which the electrical markers and the
// network index follow in turn when they are next asked. The record is completed with what the upkeep changed.
EditFollowing followEdit(MainWindowContext &context, EditRecord &record);

// Queues the project's connectivity on the background worker and shows "Пересчёт заливки и связей…
// предварительный вид" until the result is in.
void enqueueBackgroundRebuild(MainWindowContext &context);
