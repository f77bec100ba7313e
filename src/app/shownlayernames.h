#pragma once

#include <QString>

// A layer's name as the interface shows it (Localization::layerNameText), kept per name and language: the views
// refreshed after every edit ask for the same few names, and telling one of the program's own names apart reads the
// whole text catalogue. GUI thread only.
QString shownLayerName(const QString &name);
