#pragma once

namespace Electrical {

// The detectors in rebuild order. What is kept per detector is sized by kDetectorCount.
enum class Detector { TraceVia, TracePad, TraceTrace, TraceArea, AreaContacts, TraceComponentPad, ViaComponentPad };
// The last detector plus one (a detector added at the end takes ViaComponentPad's place here).
inline constexpr int kDetectorCount = static_cast<int>(Detector::ViaComponentPad) + 1;

} // namespace Electrical
