#include "outlinecommandstandins.h"

#include "featureunavailable.h"
#include "mainwindowcontext.h"

#include <QString>

void rebuildBoardOutlineFromPhoto(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Board Outline — пересоздать по фото…"));
}

void editBoardOutline(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Board Outline — редактор контура…"));
}

void openSilkscreenEditor(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Шелкография — текст и контуры…"));
}
