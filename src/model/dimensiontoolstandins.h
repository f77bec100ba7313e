#pragma once

class DimensionTool;

// Stands in for the measurement edits of the dimension tool until they arrive: removes entry index of the tool's
// measurement list (later entries move up); false without a list or with an index outside it.
bool removeMeasurement(DimensionTool &tool, int index);
