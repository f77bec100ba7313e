/*
 * Makes a supplied image the displayed layer picture, leaving the current one untouched if the
 * image or its pixmap is null.
 */
#include "cadcanvas.h"

#include "canvaspixmapcache.h"

bool CADCanvas::showLayerPictureImage(const QByteArray &bytes, const QImage &image) {
    if (image.isNull())
        return false;
    LayerPicture picture = CanvasPixmapCache::displayPicture(image);
    if (picture.pixmap.isNull())
        return false;
    m_layerPictureBytes = bytes;
    setLayerPicture(picture);
    update();
    return true;
}
