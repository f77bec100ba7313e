#pragma once

#include "areacontactdetector.h"
#include "componentpaddetectors.h"
#include "connectionreplacement.h"
#include "detector.h"
#include "traceareadetector.h"
#include "tracepaddetector.h"
#include "tracetracecontacts.h"
#include "traceviadetector.h"

#include <QString>

#include <array>
#include <atomic>

class CADProject;

namespace Electrical {

// What a rebuild found. A detector that the entry point does not run keeps a zero record.
struct RebuildStats {
    TraceViaStats traceVia;
    TracePadStats tracePad;
    TraceTraceStats traceTrace;
    TraceAreaStats traceCopperArea;
    AreaContactStats areaContacts;
    TraceComponentPadStats traceComponentPad;
    ViaComponentPadStats viaComponentPad;
    int connectionCount = 0;
    int networkCount = 0; // distinct non-empty network ids
    bool changed = false; // the final list differs from the list before the rebuild
    // Why nothing was filled or searched: copper too crowded to rebuild (CopperCrowding::problem, naming the
    // object); the records the detectors own are gone then. Empty after a rebuild.
    QString crowding;
};

// What the seven detectors find on the project as it is, with the statistics that do not depend on the
// connection list they replace into (the network counts and changed flags stay zero). Every detector's scan of
// every layer runs on the global thread pool, in parts; the result is exactly that of the one-thread loops.
// `complete` is false when `stop` became true before the end. Given a `stored` list, `stored` says whether it holds
// exactly the records found (network ids aside), in id order: then every detector in turn would leave it as it is.
struct DetectorFindings {
    RebuildStats stats;
    std::array<ConnectionCollector, kDetectorCount> found; // per detector, in rebuild order, sorted by id
    int lanes = 1;                                         // the threads the search ran on
    bool complete = false;
    bool stored = false;
};
DetectorFindings findAllContacts(const CADProject &project, const std::atomic_bool *stop = nullptr,
                                 const QList<ElectricalConnection> *stored = nullptr);

// How many objects of a board's copper layers (traces, VIAs, pads, areas, footprint pads) are worth one thread of
// findAllContacts: a board of fewer than twice that many runs on the calling thread alone, a larger one on one thread
// per that many, up to the pool's. The default is measured on KiCad's demo boards; tests lower it to run small boards
// on many threads.
qsizetype objectsPerRebuildThread();
void setObjectsPerRebuildThread(qsizetype objects);

// Rebuilds the project's connections in place from the drawn geometry: refills the copper areas, then every
// detector replaces the records of its own kinds and reassigns the networks; records of kinds no detector owns
// stay as they are. Reports no error of its own. The detectors run side by side on the global thread pool, with
// the result of one thread. When `stop` is given and becomes true, the rebuild returns at the next step with the
// connection list as it was (for a background copy whose result is no longer wanted). Copper too crowded to
// rebuild is reported in the statistics instead (the same for the two rebuilds below).
RebuildStats rebuildAll(CADProject &project, const std::atomic_bool *stop = nullptr);
// rebuildAll of a project whose copper areas were refilled right before (refillCopperAreas without a problem, and no
// change since): its own refill would find every fill current, so it is left out (an export's copy after its refill).
RebuildStats rebuildAllRefilled(CADProject &project, const std::atomic_bool *stop = nullptr);

// Only what VIAs take part in: trace-to-area contacts (when a GND plane or copper void exists), trace-to-VIA,
// area contacts and VIA-to-footprint-pad. Other records stay as they were.
RebuildStats rebuildVias(CADProject &project);

// Only the contacts of one CAD layer's traces, pads and copper areas; records of other layers stay untouched.
// A layer id that names no CAD layer rebuilds everything.
RebuildStats rebuildTraceLayer(CADProject &project, const QString &layerId);

} // namespace Electrical
