#pragma once

#include "imagedecoding.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <span>

class ProjectImage;

// The original photos of a project: where a photo may sit, the limit, ids, and the checks a new photo file
// passes before it joins the project (shared by every command that adds photos).

// A project holds at most this many original photos.
constexpr int kMaximumOriginalPhotos = 10;

// One placement a photo may have: what the user sees, and the slot and content stored in the photo.
struct PhotoPlacement {
    const char *shown;
    const char *slot;
    const char *content;
};

// The seven placements in the order they are offered.
std::span<const PhotoPlacement> photoPlacements();
QStringList photoPlacementTexts();
// The first placement whose slot is exactly the slot code; 0 when none is.
int photoPlacementRowForSlot(const QString &slotCode);

// The prefix followed by the first number, counting up from the number of records plus one, that no record uses.
QString nextNumberedRecordId(const QList<ProjectImage> &records, const QString &prefix);
// "image_" followed by the first number, counting up from the number of photos plus one, that no photo uses.
QString nextOriginalPhotoId(const QList<ProjectImage> &photos);

// The index of the first photo whose image bytes equal these bytes; -1 when none does.
qsizetype duplicatePhotoIndex(const QList<ProjectImage> &photos, const QByteArray &bytes);

// A photo file read, probed and decoded in full: a file is accepted only when its whole picture decodes, so a
// damaged file is refused before it joins the project. Runs on a worker thread; catches every exception.
struct PhotoFileRead {
    enum Outcome { Decoded, NotOpened, Unreadable, OverLimit, Undecodable };
    Outcome outcome = NotOpened;
    QByteArray bytes;
    ImageProbe probe;
    QImage image; // the decoded picture (Decoded only)
};
PhotoFileRead readPhotoFile(const QString &path);

// A new original photo with the project defaults: id, placement row, the file's name (without its folder) and
// lower-case suffix as format, the bytes and the probed size.
ProjectImage makeOriginalPhoto(const QString &id, int placementRow, const QString &path, const QByteArray &bytes,
                               const QSize &size);
