#pragma once

#include <QString>

namespace Localization {

// Texts the program composes at run time from a fixed part and a number or a name ("Vertex 3 of 12",
// "Inner Copper 2", "R12 — component placement", "Move component"). When the text has one of the known shapes
// it is written in the language into result and true is returned; parts that are themselves interface texts
// (the front of a placement title, the object after "Move ") go through translateText.
bool translateComposedText(const QString &text, int language, QString *result);

} // namespace Localization
