#pragma once

// What copper on a board can measure, whatever a project file or a footprint states. A file can only narrow these
// (an object is also no larger than the picture of the layer it is drawn on), never widen them.

// No trace is wider, no pad, VIA or footprint pad larger, no corner rounder than the largest board a project
// describes: one metre, the most any size dialog of the program takes.
inline constexpr double kLargestCopperFeatureMillimeters = 1000.0;

// The most points one trace may have: as many as the corner controls of one outline.
inline constexpr int kMaximumTracePoints = 10000;
