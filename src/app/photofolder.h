#pragma once

#include <QString>

// The folder the photo pickers start in: where the user last chose a photo, kept in the program's settings
// ("photos/lastFolder"); empty (the picker's own default) before the first choice.
QString lastPhotoFolder(const QString &settingsPath);
// Remembers the folder of a chosen photo file.
void rememberPhotoFolder(const QString &settingsPath, const QString &photoFilePath);
