#pragma once

#include "objectkind.h"

#include <QString>

#include <optional>

// How the project file's connection records spell the kind of an object they join: "TRACE", "PAD", "VIA",
// "COPPER_AREA" and "COMPONENT_PAD". No other kind takes part in a connection, so no other kind has a spelling
// there (an empty text). A VIA of a link is written as a "VIA" with the link's id and no layer.
QString connectionObjectTypeText(ObjectKind kind);
// The kind a connection record's object type names (exact, case-sensitive text); none for any other text.
std::optional<ObjectKind> objectKindOfConnectionType(const QString &text);
