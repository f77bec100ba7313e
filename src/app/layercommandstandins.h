#pragma once

#include <QString>

struct MainWindowContext;

// Stand for the removal of derived layers and original photos until those commands land: each says that it is
// not available yet.
void deleteLayer(MainWindowContext &context, const QString &layerId);
