#pragma once

#include "releaseonpool.h"

namespace Electrical {

using ::releaseOnPool;

} // namespace Electrical
