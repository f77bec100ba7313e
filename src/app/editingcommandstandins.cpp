/*
 * The pad, void and layer commands change nothing: each only passes the name of its command to the
 * feature-unavailable notice.
 */
#include "editingcommandstandins.h"

#include "featureunavailable.h"
#include "mainwindowcontext.h"

#include <QString>

void startSmdPadTool(MainWindowContext &context, int shape) {
    static const char *const names[] = {"Rectangle...", "Rounded rectangle...", "Oval...", "Round..."};
    // A shape outside 0 to 3 falls back to entry 0, so 7 shows "Rectangle..." instead of reading
    // past the table.
    showFeatureUnavailable(context, QString::fromUtf8(names[shape >= 0 && shape < 4 ? shape : 0]));
}

void openCopperVoidEditor(MainWindowContext &context, int kind) {
    static const char *const names[] = {"Пустая площадь — круг", "Пустая площадь — прямоугольник",
                                        "Удалить медь по точкам", "Лопатка — прямой разрыв", "Лопатка — сплайн"};
    showFeatureUnavailable(context, QString::fromUtf8(names[kind >= 0 && kind < 5 ? kind : 0]));
}

void moveSmdPadToLayer(MainWindowContext &context, ProjectImage *, int) {
    showFeatureUnavailable(context, QStringLiteral("Move SMD PAD to layer"));
}
