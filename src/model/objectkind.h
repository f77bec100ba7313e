#pragma once

#include <QHashFunctions>

// The kind of a record of the project: every object a CAD layer or the project holds. Connectivity's object
// types, the canvas's selection and the editor's edit records name kinds through it; text spellings of a kind
// belong to the file formats that store them.
enum class ObjectKind : unsigned char {
    Trace,
    Pad,               // a standalone SMD pad
    Via,               // a VIA record of one layer
    CopperArea,        // a copper area or a copper void
    MechanicalHole,    // an NPTH hole of the Board Outline layer
    DetectedComponent, // a component frame
    Measurement,
    ComponentInstance, // a placed component or footprint
    ComponentPad,      // a pad of a placed footprint, named by its component pad id
    ViaLink,           // one physical VIA seen on several layers; belongs to no layer
    Pattern,           // a generated VIA array; belongs to no layer
};

// The number of kinds, which sizes what is indexed by a kind: the last kind plus one (a kind added at the end
// takes Pattern's place here).
inline constexpr int kObjectKindCount = static_cast<int>(ObjectKind::Pattern) + 1;

inline size_t qHash(ObjectKind kind, size_t seed = 0) noexcept {
    return ::qHash(static_cast<unsigned>(kind), seed);
}
