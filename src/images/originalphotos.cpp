/*
 * Takes photo files into a project: reads and decodes a file with an outcome that tells the
 * failures apart, finds a free id, looks for a photo with the same bytes and fills a new record.
 * One fixed table of placements links the texts on offer, the slot codes and the content codes.
 * Its row number is what the functions here exchange with their callers.
 */
#include "originalphotos.h"

#include "projectimage.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// The position in this table is the placement row used by photoPlacementTexts,
// photoPlacementRowForSlot and makeOriginalPhoto, so reordering entries changes what a row number
// means.
constexpr PhotoPlacement kPlacements[] = {
    {"TOP WITH COMPONENTS", "TOP", "WITH_COMPONENTS"},
    {"TOP WITHOUT COMPONENTS", "TOP", "WITHOUT_COMPONENTS"},
    {"BOTTOM WITH COMPONENTS", "BOTTOM", "WITH_COMPONENTS"},
    {"BOTTOM WITHOUT COMPONENTS", "BOTTOM", "WITHOUT_COMPONENTS"},
    {"MIDDLE 1", "MIDDLE_1", "WITH_COMPONENTS"},
    {"MIDDLE 2", "MIDDLE_2", "WITH_COMPONENTS"},
    {"MIDDLE 3", "MIDDLE_3", "WITH_COMPONENTS"},
};

PhotoFileRead readAndDecode(const QString &path) {
    PhotoFileRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.bytes = file.readAll();
    // readAll() can stop early and still return bytes; a part of a file must not pass for the
    // whole.
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        return result;
    }
    result.probe = probeImage(result.bytes);
    if (!result.probe.readable) {
        result.outcome = PhotoFileRead::Unreadable;
        return result;
    }
    // Tested before decoding so that a picture that is too large gets its own outcome, since
    // decodeImage would return the same null image as for damaged data.
    if (!result.probe.withinMemoryLimit) {
        result.outcome = PhotoFileRead::OverLimit;
        return result;
    }
    result.image = decodeImage(result.bytes);
    result.outcome = result.image.isNull() ? PhotoFileRead::Undecodable : PhotoFileRead::Decoded;
    return result;
}

} // namespace

std::span<const PhotoPlacement> photoPlacements() {
    return kPlacements;
}

QStringList photoPlacementTexts() {
    QStringList texts;
    for (const PhotoPlacement &placement : kPlacements)
        texts.append(QString::fromLatin1(placement.shown));
    return texts;
}

// The first match wins. TOP and BOTTOM each occur twice, so they give rows 0 and 2, the entries
// with components. An unknown code gives row 0.
int photoPlacementRowForSlot(const QString &slotCode) {
    for (int row = 0; row < int(std::size(kPlacements)); ++row) {
        if (slotCode == QLatin1String(kPlacements[row].slot))
            return row;
    }
    return 0;
}

QString nextNumberedRecordId(const QList<ProjectImage> &records, const QString &prefix) {
    QSet<QString> used;
    for (const ProjectImage &record : records)
        used.insert(record.id());
    // Starts after the record count and skips ids in use: with image_1 and image_3 present it
    // tries 3, finds it taken and returns image_4.
    qint64 number = qint64(records.size()) + 1;
    while (used.contains(prefix + QString::number(number)))
        ++number;
    return prefix + QString::number(number);
}

QString nextOriginalPhotoId(const QList<ProjectImage> &photos) {
    return nextNumberedRecordId(photos, QStringLiteral("image_"));
}

// Compares the encoded bytes, so the same picture saved again in another way is not a duplicate.
qsizetype duplicatePhotoIndex(const QList<ProjectImage> &photos, const QByteArray &bytes) {
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (photos.at(i).imageData() == bytes)
            return i;
    }
    return -1;
}

PhotoFileRead readPhotoFile(const QString &path) {
    try {
        return readAndDecode(path);
    } catch (const std::exception &) {
        // Out of memory while reading or decoding: the file cannot be taken in, whatever it holds.
    } catch (...) {
    }
    PhotoFileRead failed;
    failed.outcome = PhotoFileRead::Undecodable;
    return failed;
}

ProjectImage makeOriginalPhoto(const QString &id, int placementRow, const QString &path, const QByteArray &bytes,
                               const QSize &size) {
    // A row outside the table is moved to the nearest end: -1 becomes 0 and 99 becomes 6.
    const PhotoPlacement &placement = kPlacements[std::clamp<qsizetype>(placementRow, 0, std::size(kPlacements) - 1)];
    const QFileInfo info(path);
    ProjectImage photo;
    photo.setId(id);
    photo.setSlot(QString::fromLatin1(placement.slot));
    photo.setContent(QString::fromLatin1(placement.content));
    photo.setOriginalFilename(info.fileName());
    photo.setImageData(bytes);
    photo.setImageFormat(info.suffix().toLower());
    photo.setImageWidth(size.width());
    photo.setImageHeight(size.height());
    return photo;
}
