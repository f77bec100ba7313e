// The commutation menu's list of the elements that cannot be assigned yet. The canvas callbacks and the menu
// actions of the electrical views are bound once, by connectCanvasCallbacks and connectActionRouting.

#include "electricalviewsinstall.h"

#include "mainwindowcontext.h"
#include "resistorpassthrough.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

// The commutation elements that cannot be assigned yet are listed, disabled, under the two assignments.
void installElectricalViews(MainWindowContext &context) {
    QMenu *menu = context.commutationButton ? context.commutationButton->menu() : nullptr;
    if (!menu)
        return;
    for (const Electrical::CommutationElement &kind : Electrical::commutationElementKinds()) {
        if (kind.available)
            continue;
        QAction *entry = menu->addAction(kind.label + QStringLiteral(" — в разработке"));
        entry->setEnabled(false);
    }
}
