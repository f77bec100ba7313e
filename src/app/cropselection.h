#pragma once

#include <QRect>
#include <QString>

// The crop rectangle the user picked on a derived layer, waiting on the crop preview bar for Accept or Cancel:
// the layer it was drawn on (by id) and the rectangle in that layer's pixels. Empty and null when there is none.
struct CropSelection {
    QString sourceLayerId;
    QRect rect;
};
