/*
 * Turns a selection on a grabbed picture into a PNG file and supplies the address of the search
 * page. The functions share no state: cropSelection makes the image, capturesFolder and
 * captureFileName give the parts of a path, and writePng stores the picture. The folder is not
 * created here, so the caller has to make it before writing.
 */
#include "photocapturefiles.h"

#include "applicationsettings.h"
#include "objectidentity.h"
#include "weblink.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace PhotoCapture {

QImage cropSelection(const QImage &image, const QRectF &rectangle) {
    if (image.isNull())
        return QImage();
    const double ratio = image.devicePixelRatio();
    const QRectF logical(0.0, 0.0, image.width() / ratio, image.height() / ratio);
    const QRectF r = rectangle.normalized().intersected(logical);
    // Written as a negated comparison so that a NaN size would be refused too; a rectangle wholly
    // outside the image has become empty and fails here as well.
    if (!(r.width() >= 3.0) || !(r.height() >= 3.0))
        return QImage();
    // At ratio 1.5, edges at 10.2 and 20.1 become 15.3 and 30.15, so columns 15 to 30 are cut, 16
    // in all.
    const int left = int(std::floor(r.left() * ratio));
    const int top = int(std::floor(r.top() * ratio));
    const int right = int(std::ceil(r.right() * ratio));
    const int bottom = int(std::ceil(r.bottom() * ratio));
    // Rounding up may pass the last pixel; QImage::copy would fill such a strip instead of leaving
    // it out.
    const QRect pixels = QRect(left, top, right - left, bottom - top).intersected(image.rect());
    QImage cut = image.copy(pixels);
    cut.setDevicePixelRatio(1.0);
    return cut;
}

QString capturesFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return base + QStringLiteral("/Velmora-Captures");
}

QString captureFileName(const QDateTime &localTime) {
    const QString unique = makeUuidText().remove(QLatin1Char('-')).left(8);
    return QStringLiteral("component-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') +
           unique + QStringLiteral(".png");
}

bool writePng(const QImage &image, const QString &path, QString *error) {
    QSaveFile file(path);
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG")) {
        if (error)
            *error = QStringLiteral("Не удалось записать PNG: ") + file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString imageSearchAddress(const QString &settingsPath) {
    const std::unique_ptr<QSettings> settings = openApplicationSettings(settingsPath);
    // The default stands in just for a missing key; a value stored empty stays empty.
    return settings->value(kImageSearchAddressKey, kDefaultImageSearchAddress).toString().trimmed();
}

bool isOpenableSearchAddress(const QUrl &address) {
    return isOpenableWebLink(address);
}

} // namespace PhotoCapture
