#pragma once

struct MainWindowContext;

// "Совмещение чертежей по VIA...": the user chooses two CAD layers and their stored VIA pairs; the target drawing is
// fitted onto the reference, previewed over it with a summary and, once confirmed, joins the reference's
// synchronization group. Every refusal leaves the project as it was and drops the preview.
void alignDrawingsByVia(MainWindowContext &context);
