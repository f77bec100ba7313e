#pragma once

#include <QString>

// The file name ("<name>.vlm") proposed for a project of this passport name: one safe name in the projects folder,
// whatever the name holds. Separators, the characters Windows refuses in names and control characters become "_";
// a name that is empty, or only dots, once trimmed becomes "project".
QString projectFileNameForName(const QString &name);
