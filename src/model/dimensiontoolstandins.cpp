/*
 * Edits the bound list in place and leaves a running dimension in the tool untouched.
 */
#include "dimensiontoolstandins.h"

#include "dimensiontool.h"

bool removeMeasurement(DimensionTool &tool, int index) {
    if (!tool.measurements || index < 0 || index >= tool.measurements->size())
        return false;
    tool.measurements->removeAt(index);
    return true;
}
