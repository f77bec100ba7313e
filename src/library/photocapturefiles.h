#pragma once

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>

// The picture side of the region snapshot: cutting the selection out of a grabbed picture, the captures
// folder and its file names, writing a PNG, and the address of the web image search.
namespace PhotoCapture {

// The settings key of the image search page's address and its value when the key is not set.
inline const QString kImageSearchAddressKey = QStringLiteral("photoCapture/imageSearchAddress");
inline const QString kDefaultImageSearchAddress = QStringLiteral("https://images.google.com/");

// The device-pixel cut-out of a rectangle given in logical pixels (of the image's device pixel ratio): the
// rectangle is normalised and clipped to the image; under 3 logical pixels wide or high there is no cut-out
// (null image). Fractional edges widen the cut-out to whole device pixels. The result has ratio 1.
QImage cropSelection(const QImage &image, const QRectF &rectangle);

// The user's pictures folder (the local application data folder when there is none) + "/Velmora-Captures".
QString capturesFolder();
// "component-" + the local time as yyyyMMdd-HHmmss-zzz + "-" + 8 hexadecimal digits of a new random UUID +
// ".png": two snapshots of one millisecond still get two names.
QString captureFileName(const QDateTime &localTime);

// Writes the image as PNG through an atomic save file: the target is replaced only when the whole picture
// was written. The error (when asked for) says why it was not.
bool writePng(const QImage &image, const QString &path, QString *error = nullptr);

// The image search page's address from the application settings (openApplicationSettings of the path).
QString imageSearchAddress(const QString &settingsPath);
// Only an address that passes isOpenableWebLink is opened in the browser.
bool isOpenableSearchAddress(const QUrl &address);

} // namespace PhotoCapture
