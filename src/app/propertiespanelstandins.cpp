/*
 * Keeps the properties of a picked footprint pin in the context's electrical view state, replacing
 * the previous pick's.
 */
#include "propertiespanelstandins.h"

#include "cadcanvas.h"
#include "connectionmodel.h"
#include "electricalviews.h"
#include "mainwindowcontext.h"

#include <QSet>

#include <algorithm>

void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties) {
    context.electricalViews.pinProperties = properties;
}
