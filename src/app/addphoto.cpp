/*
 * Adds one original photo to the open project through a fixed chain of steps, and a step that
 * fails or is cancelled ends it. The project is first written to after the dialogs, the background
 * read and the duplicate check have passed, so the earlier exits have nothing to undo. One
 * PhotoFileRead carries the file bytes, the decoded picture and the probe data through the chain:
 * the checks, the new record, the canvas cache and the closing status text all draw on it. The
 * append comes before the switch, because the switch finds the photo by its id.
 */
#include "addphoto.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "originalphotos.h"
#include "phrasepairs.h"
#include "projectbackgroundwork.h"
#include "projectprogressdialogs.h"
#include "projectworkspace.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

const QString kAddPhotoTitle = QStringLiteral("Добавить фото");
const QString kHighResolutionTitle = QStringLiteral("High Resolution");
const QString kImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All files (*.*)");

// The row of the placement the user chose. The chooser may show the placements in the interface language.
int chosenPlacementRow(const QStringList &placements, const QString &answer) {
    // Each row is compared both as written and as translated, and the first match wins. An answer
    // equal to the translation of the third placement gives row 2.
    for (int row = 0; row < placements.size(); ++row) {
        if (answer == placements.at(row) || answer == Localization::interfaceText(placements.at(row)))
            return row;
    }
    // No row matches: the caller takes a negative row as a reason to stop without adding anything.
    return -1;
}

// Runs the read while the dialog is shown and returns its result by value. The work captures
// nothing and receives just the path, so the worker shares no project state with the GUI thread.
PhotoFileRead readBehindProgress(MainWindowContext &context, const QString &path) {
    SaveProgress dialog(context.window.get());
    dialog.setObjectName(QStringLiteral("photoReadProgress"));
    dialog.setWindowTitle(QStringLiteral("Adding photo"));
    dialog.phaseLabel()->setText(QStringLiteral("Reading and decoding the photo…"));
    dialog.noteLabel()->setText(QStringLiteral("Please wait."));
    dialog.resize(480, 170);
    // A read that failed on the worker (memory ran out) is a file that could not be read.
    return runBehindDialog<PhotoFileRead>(dialog, path, [](const QString &file) { return readPhotoFile(file); })
        .value.value_or(PhotoFileRead());
}

// Tells why the file cannot join the project; false when it can.
bool refused(MainWindowContext &context, const PhotoFileRead &read) {
    UserPrompts *prompts = context.prompts;
    QWidget *parent = context.window.get();
    // There is no default case, so a compiler that checks enum switches can warn when an outcome
    // is added without a message here. Decoded alone leaves the switch and goes on to the
    // duplicate check.
    switch (read.outcome) {
    case PhotoFileRead::Decoded:
        break;
    case PhotoFileRead::NotOpened:
        prompts->warning(parent, kAddPhotoTitle, QStringLiteral("Не удалось прочитать выбранный файл."));
        return true;
    case PhotoFileRead::OverLimit:
        // The byte count is shown in units of 1024 x 1024 bytes: 314572800 required bytes appear
        // as 300.
        prompts->warning(parent, kHighResolutionTitle,
                         QStringLiteral("Изображение %1 x %2 требует около %3 МБ после декодирования. Безопасный "
                                        "предел: %4 МБ.")
                             .arg(read.probe.size.width())
                             .arg(read.probe.size.height())
                             .arg(read.probe.requiredBytes / 1048576)
                             .arg(imageAllocationLimitMegabytes()));
        return true;
    case PhotoFileRead::Unreadable:
    case PhotoFileRead::Undecodable:
        prompts->warning(parent, kHighResolutionTitle,
                         QStringLiteral("Выбранный файл не является поддерживаемым изображением."));
        return true;
    }
    const QList<ProjectImage> &photos = std::as_const(*context.project).images();
    // The comparison uses the bytes of the file, not its name or path, so a renamed copy of a
    // stored photo is still found. A negative index means that no photo matches.
    const qsizetype duplicate = duplicatePhotoIndex(photos, read.bytes);
    if (duplicate >= 0) {
        const ProjectImage &first = photos.at(duplicate);
        prompts->warning(parent, QStringLiteral("Дубликат фотографии"),
                         QStringLiteral("Это изображение уже находится в %1 / %2 (%3).")
                             .arg(first.slot(), first.content(), first.originalFilename()));
        return true;
    }
    return false;
}

} // namespace

void addPhotoToImages(MainWindowContext &context, const QString &slotCode) {
    if (!context.project || !context.prompts)
        return;
    UserPrompts *prompts = context.prompts;
    QWidget *parent = context.window.get();
    if (std::as_const(*context.project).images().size() >= kMaximumOriginalPhotos) {
        prompts->information(parent, kAddPhotoTitle,
                             QStringLiteral("В проект уже загружено максимальное количество: 10 фото."));
        return;
    }
    const QString path =
        prompts->openFileName(parent, QStringLiteral("Добавить фото в Images"), QString(), kImageFilter);
    if (path.isEmpty())
        return;
    const QStringList placements = photoPlacementTexts();
    // The answer is empty when the user cancels, which is different from an answer that matches no
    // row; both end the command.
    const std::optional<QString> placement =
        prompts->askItem(parent, QStringLiteral("Тип фотографии"), QStringLiteral("Выберите расположение фотографии:"),
                         placements, photoPlacementRowForSlot(slotCode), false);
    if (!placement)
        return;
    const int row = chosenPlacementRow(placements, *placement);
    if (row < 0)
        return;

    // The read comes after both questions, so a cancelled dialog costs no decoding.
    const PhotoFileRead read = readBehindProgress(context, path);
    if (refused(context, read))
        return;

    CADProject &project = *context.project;
    // The id is worked out from the list before the photo joins it. The local record stays in use
    // after the append for its id and texts, so nothing below depends on a reference into a list
    // that may reallocate.
    const ProjectImage photo =
        makeOriginalPhoto(nextOriginalPhotoId(std::as_const(project).images()), row, path, read.bytes, read.probe.size);
    // The picture decoded off the GUI thread goes into the canvas cache under the very bytes the photo holds,
    // so showing it decodes nothing here.
    if (context.canvas)
        context.canvas->cacheLayerPixmap(photo.imageData(), read.image);

    // The canvas finds its layer again by id after the list has moved.
    project.images().append(photo);
    context.markProjectChanged();
    // The selection is stored before the tree refresh and the switch, so both run with the new
    // photo already selected.
    if (context.session)
        context.session->selectedOriginalId = photo.id();
    ProjectWorkspace::refreshProjectTree(context);
    switchActiveLayerById(context, photo.id(), false);

    // The template is translated before the values go in, since a text with numbers in it would no
    // longer match a stored phrase. Each single arg fills the lowest marker left: for 4000 x 3000
    // the width takes %3 and the height %4, and %5 becomes empty for an ordinary photo.
    const QString status =
        Localization::interfaceText(QStringLiteral("Фото добавлено в Images: %1 / %2 — %3 x %4%5. Сохраните проект."))
            .arg(photo.slot(), photo.content())
            .arg(read.probe.size.width())
            .arg(read.probe.size.height())
            .arg(read.probe.highResolution ? Localization::interfaceText(QStringLiteral(" High Resolution"))
                                           : QString());
    if (context.window)
        context.window->statusBar()->showMessage(status, 7000);
}
