#pragma once

#include <QIcon>

// Icons of two actions of the component library, painted here until the library is part of the build: the
// footprint generator and the region snapshot camera. Both 32 x 32.
QIcon footprintEditorIcon();
QIcon photoCaptureIcon();
