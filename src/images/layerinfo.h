#pragma once

#include <QList>
#include <QString>

class ProjectImage;

// One row of the layer information table, in English. The value is a text of the program (with numbers filled
// in) that follows the interface language, unless it is data of the record (a file name, a colour, an id, a
// count), which is shown as written.
struct LayerInfoRow {
    QString property;
    QString value;
    bool valueIsData = false;
};

// Everything known about one photo or layer: picture size and memory, calibration, control and alignment points,
// synchronization and canvas placement; for a CAD layer also its manufacturing role, display and content counts.
// Numbers are written with a decimal point and no group separators, whatever the locale.
QList<LayerInfoRow> layerInfoRows(const ProjectImage &record);
