/*
 * Passes the layer deletion command on to the unavailable-feature notice; the layer id goes
 * unused.
 */
#include "layercommandstandins.h"

#include "featureunavailable.h"

void deleteLayer(MainWindowContext &context, const QString &) {
    showFeatureUnavailable(context, QStringLiteral("Delete layer..."));
}
