#include "alignmentcommandstandins.h"
#include "vialinkhandlers.h"

#include "cadproject.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"

#include <QAction>
#include <QMenu>

void alignDrawingsByVia(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Совмещение чертежей по VIA..."));
}
