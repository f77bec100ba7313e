/*
 * Accepts the layer list and leaves it unchanged, so callers get their layers back untouched.
 */
#include "technologicallayerstandins.h"

void synchronizeTechnologicalLayers(QList<ProjectImage> &) {}
