#pragma once

#include "objectref.h"

#include <optional>

class ProjectImage;

namespace Electrical {

// How the connection records name the trace, pad, VIA or copper area at `index` of the layer's list of that kind:
// by the layer's id and the object's id, except a VIA of a link, which is one node of all the link's layers and is
// named by the link's id with no layer. None for another kind or an index outside the list.
std::optional<ObjectRef> connectionEndAt(const ProjectImage &layer, ObjectKind kind, int index);

} // namespace Electrical
