#include "layercommandstandins.h"

#include "featureunavailable.h"

void removeOriginalPhoto(MainWindowContext &context, const QString &) {
    showFeatureUnavailable(context, QStringLiteral("Удалить фото..."));
}
