#pragma once

#include "tracepaddetector.h"
#include "tracetracecontacts.h"
#include "traceviadetector.h"

class CADProject;

namespace Electrical {

// What a rebuild found. Detectors that this build does not have yet (copper fill, trace-to-area, area
// contacts, footprint pads) add their records here when they arrive.
struct RebuildStats {
    TraceViaStats traceVia;
    TracePadStats tracePad;
    TraceTraceStats traceTrace;
    int connectionCount = 0;
    int networkCount = 0; // distinct non-empty network ids
    bool changed = false; // the final list differs from the list before the rebuild
};

// Rebuilds the project's connections in place from the drawn geometry: every detector replaces the records of
// its own kinds and reassigns the networks; records of kinds no detector owns stay as they are. Reports no
// error of its own.
RebuildStats rebuildAll(CADProject &project);

} // namespace Electrical
