/*
 * Asks for the data and photos of a new project, writes its file and opens it in the main window.
 * Choosing a photo extends m_photos, m_previews and the visible list together, so one row number
 * means the same photo in all three. createProject gathers the fields into a CADProject, and the
 * open workspace is replaced only after the file has been written; a refusal or failure before
 * that leaves the dialog and the current project as they were. Whether the current project may be
 * replaced is asked before the dialog appears.
 */
#include "newprojectdialog.h"

#include "applicationmenutranslator.h"
#include "cadproject.h"
#include "imagedecoding.h"
#include "mainwindowcontext.h"
#include "mainwindowlanguage.h"
#include "originalphotos.h"
#include "photofolder.h"
#include "phrasepairs.h"
#include "projectcommands.h"
#include "projectfile.h"
#include "projectfilename.h"
#include "projectsfolder.h"
#include "projectworkspace.h"
#include "recentprojects.h"
#include "recentprojectsmenu.h"
#include "recoverytimer.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCreateTitle = QStringLiteral("Create Project");
const QString kPhotoTitle = QStringLiteral("Photo");
constexpr QSize kPreviewBox(640, 260);

// Puts the label above its field. The parent owns both widgets, so the returned pointer is only
// borrowed.
QLineEdit *addLineEdit(QVBoxLayout *layout, QWidget *parent, const QString &label, const QString &placeholder,
                       const QString &objectName) {
    layout->addWidget(new QLabel(label, parent));
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(objectName);
    layout->addWidget(edit);
    return edit;
}

} // namespace

// The context is kept by reference and must outlive the dialog.
NewProjectDialog::NewProjectDialog(MainWindowContext &context, QWidget *parent) : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("createProjectDialog"));
    setWindowTitle(kCreateTitle);
    auto *layout = new QVBoxLayout(this);

    m_name = addLineEdit(layout, this, QStringLiteral("Project Name:"), QStringLiteral("Project name"),
                         QStringLiteral("projectNameEdit"));
    layout->addWidget(new QLabel(QStringLiteral("Category:"), this));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("projectCategoryCombo"));
    m_category->addItems(
        {QStringLiteral("ECU"), QStringLiteral("TCM"), QStringLiteral("AIRBAG"), QStringLiteral("BODY")});
    // The list is fixed, so buildProject gets one of these four texts; the first one is selected
    // at the start.
    m_category->setEditable(false);
    layout->addWidget(m_category);
    m_manufacturer = addLineEdit(layout, this, QStringLiteral("Manufacturer:"), QStringLiteral("Manufacturer"),
                                 QStringLiteral("projectManufacturerEdit"));
    m_model = addLineEdit(layout, this, QStringLiteral("Model / Family:"), QStringLiteral("Model / Family"),
                          QStringLiteral("projectModelEdit"));
    m_partNumber = addLineEdit(layout, this, QStringLiteral("Part Number:"), QStringLiteral("Part Number"),
                               QStringLiteral("projectPartNumberEdit"));
    m_hardwareVersion = addLineEdit(layout, this, QStringLiteral("Hardware Version:"),
                                    QStringLiteral("Hardware Version"), QStringLiteral("projectHardwareVersionEdit"));
    m_softwareVersion = addLineEdit(layout, this, QStringLiteral("Software Version:"),
                                    QStringLiteral("Software Version"), QStringLiteral("projectSoftwareVersionEdit"));

    auto *photos = new QGroupBox(QStringLiteral("Photos (max 10)"), this);
    auto *photoLayout = new QVBoxLayout(photos);
    auto *photoRow = new QHBoxLayout;
    auto *addPhoto = new QPushButton(QStringLiteral("Add Photo"), photos);
    addPhoto->setObjectName(QStringLiteral("addPhotoButton"));
    photoRow->addWidget(addPhoto);
    m_photoCount = new QLabel(photos);
    m_photoCount->setObjectName(QStringLiteral("photoCount"));
    photoRow->addWidget(m_photoCount, 1);
    photoLayout->addLayout(photoRow);
    // Every chosen photo with its side and content; the selected one is previewed.
    m_photoList = new QListWidget(photos);
    m_photoList->setObjectName(QStringLiteral("photoList"));
    m_photoList->setMaximumHeight(120);
    photoLayout->addWidget(m_photoList);
    m_preview = new QLabel(QStringLiteral("No photo selected"), photos);
    m_preview->setObjectName(QStringLiteral("photoPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    // The box the previews are scaled into, so that a whole photo always fits and the dialog opens at the
    // size it keeps.
    m_preview->setMinimumSize(kPreviewBox + QSize(2, 2));
    // The border takes one pixel on each side. That is why the minimum size is 642 by 262: it
    // leaves 640 by 260 for the picture.
    m_preview->setStyleSheet(
        QStringLiteral("QLabel { background: #151a1e; border: 1px solid #46515a; color: #aeb8bf; }"));
    photoLayout->addWidget(m_preview, 1);
    layout->addWidget(photos, 1);
    connect(m_photoList, &QListWidget::currentRowChanged, this, [this](int row) { showPhoto(row); });
    // No row is selected yet. The call fills in the photo count and the placeholder text in the
    // current language.
    showPhoto(-1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *create = new QPushButton(QStringLiteral("Create"), this);
    create->setObjectName(QStringLiteral("createProjectButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelProjectButton"));
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(addPhoto, &QPushButton::clicked, this, [this] { choosePhotoForSlot(); });
    connect(create, &QPushButton::clicked, this, [this] { createProject(); });
}

QString NewProjectDialog::slotLabel(const ProjectImage &photo) {
    for (const PhotoPlacement &placement : photoPlacements()) {
        // Slot and content must both match, since several placements may share one of them. A pair
        // that is not in the table is shown by its raw values, in the form "TOP WITH_COMPONENTS".
        if (photo.slot() == QLatin1String(placement.slot) && photo.content() == QLatin1String(placement.content))
            return Localization::translateText(QString::fromLatin1(placement.shown), Localization::currentLanguage());
    }
    return photo.slot() + QLatin1Char(' ') + photo.content();
}

void NewProjectDialog::showPhoto(int row) {
    // The count is written before the row is checked, so it is right even when there is nothing to
    // preview.
    m_photoCount->setText(
        Localization::pick("Photos: %1 of %2", "Фото: %1 из %2").arg(m_photos.size()).arg(kMaximumOriginalPhotos));
    // Covers -1, which the list reports when no row is current. The placeholder appears only while
    // there are no photos; with photos but no current row the box stays empty.
    if (row < 0 || row >= m_previews.size()) {
        m_preview->setPixmap(QPixmap());
        m_preview->setText(m_photos.isEmpty() ? Localization::pick("No photo selected", "Фото не выбрано") : QString());
        return;
    }
    // A photo whose preview could not be decoded keeps the previous picture.
    if (!m_previews[row].isNull())
        m_preview->setPixmap(m_previews[row]);
}

QString NewProjectDialog::projectFileName(const QString &name) {
    return projectFileNameForName(name);
}

// Takes one photo through a row of checks. A failed check or a cancelled question returns before
// anything is appended, so the photos, previews and list rows stay in step.
void NewProjectDialog::choosePhotoForSlot() {
    UserPrompts *prompts = m_context.prompts;
    // The project holds at most ten photos; an eleventh could never be used.
    if (m_photos.size() >= kMaximumOriginalPhotos) {
        prompts->warning(this, kPhotoTitle, QStringLiteral("A project holds at most 10 photos."));
        return;
    }
    const QString path =
        prompts->openFileName(this, QStringLiteral("Select Image"), lastPhotoFolder(m_context.settingsPath),
                              QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    // The folder is remembered as soon as a file is picked, even if the photo is turned down
    // later.
    rememberPhotoFolder(m_context.settingsPath, path);
    // The chooser shows its items in the interface language and answers with the text it showed.
    QStringList labels;
    for (const QString &text : photoPlacementTexts())
        labels.append(Localization::translateText(text, Localization::currentLanguage()));
    const std::optional<QString> label = prompts->askItem(
        this, QStringLiteral("Photo type"), QStringLiteral("Select where this photo belongs:"), labels, 0, false);
    if (!label)
        return;
    // The labels were built in the order of the placement texts, so this index names the placement
    // whatever the language. An answer that is not among the labels gives -1 and ends the attempt.
    const qsizetype choiceIndex = labels.indexOf(*label);
    if (choiceIndex < 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts->warning(this, kPhotoTitle, QStringLiteral("Failed to read image."));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The whole file is held in memory from here on: the same bytes serve the probe, the search
    // for duplicates, the preview and the stored photo.
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable) {
        prompts->warning(this, kPhotoTitle, QStringLiteral("The selected file is not a supported image."));
        return;
    }
    // Checked before the preview is decoded. The message turns bytes into megabytes of 1048576
    // bytes, so 314572800 bytes are shown as 300 MB.
    if (!probe.withinMemoryLimit) {
        prompts->warning(this, QStringLiteral("High Resolution"),
                         QStringLiteral("The image is %1 x %2 pixels and needs approximately %3 MB when decoded. The "
                                        "current safe limit is %4 MB.")
                             .arg(probe.size.width())
                             .arg(probe.size.height())
                             .arg(probe.requiredBytes / 1048576)
                             .arg(imageAllocationLimitMegabytes()));
        return;
    }
    // The search gets only the bytes, so the new file's name plays no part and a renamed copy is
    // found as well.
    if (const qsizetype duplicate = duplicatePhotoIndex(m_photos, bytes); duplicate >= 0) {
        const ProjectImage &photo = m_photos.at(duplicate);
        prompts->warning(this, QStringLiteral("Duplicate photo"),
                         QStringLiteral("This exact image is already stored as %1 / %2 (%3).\nSelect a different "
                                        "photo for the new layer.")
                             .arg(photo.slot(), photo.content(), photo.originalFilename()));
        return;
    }

    const QImage preview = decodeImageScaled(bytes, kPreviewBox);

    // The id is derived from the photos already held, so it has to be taken before this one is
    // appended.
    ProjectImage photo = makeOriginalPhoto(nextOriginalPhotoId(m_photos), int(choiceIndex), path, bytes, probe.size);
    m_photos.append(photo);
    // A failed preview does not turn the photo down. An empty pixmap is stored in its place,
    // because without it the later previews would move up to the wrong rows.
    m_previews.append(preview.isNull() ? QPixmap() : QPixmap::fromImage(preview));
    // The photo is already appended, so the numbering starts at 1. The file name and the label are
    // filled in by one arg call, so a "%3" inside a file name is not taken for a placeholder.
    m_photoList->addItem(
        QStringLiteral("%1. %2 — %3").arg(m_photos.size()).arg(photo.originalFilename(), slotLabel(photo)));
    m_photoList->setCurrentRow(int(m_photos.size()) - 1);
    // The list signals only a change of the current row. The direct call updates count and picture
    // whether or not the signal came.
    showPhoto(int(m_photos.size()) - 1);
}

// Copies the fields and photos and leaves the dialog unchanged, so Create can be pressed again
// after a failure. The active image is not chosen here but in createProject.
CADProject NewProjectDialog::buildProject() const {
    CADProject project;
    project.setName(m_name->text());
    project.setCategory(m_category->currentText());
    project.setManufacturer(m_manufacturer->text());
    project.setModel(m_model->text());
    project.setPartNumber(m_partNumber->text());
    project.setHardwareVersion(m_hardwareVersion->text());
    project.setSoftwareVersion(m_softwareVersion->text());
    project.images() = m_photos;
    return project;
}

// Returns false with the dialog still open and its input kept, so that the user can correct it and
// try again.
bool NewProjectDialog::createProject() {
    UserPrompts *prompts = m_context.prompts;
    CADProject project = buildProject();
    // The name is trimmed only for this test, so spaces alone are refused while the project keeps
    // the name as typed.
    if (project.name().trimmed().isEmpty()) {
        prompts->warning(this, kCreateTitle, QStringLiteral("Project name is required."));
        return false;
    }
    const QString folder = projectsFolder(m_context.settingsPath);
    const QString path = folder + QLatin1Char('/') + projectFileName(project.name());
    QString error;
    // The folder must exist before the file can be written, and a failure here ends the attempt
    // before any question about replacing a file.
    if (!ensureProjectsFolder(folder, &error)) {
        prompts->critical(this, kCreateTitle, QStringLiteral("Failed to save project.\n\n") + error);
        return false;
    }
    // Another project of this name must not disappear without the user's word.
    if (QFileInfo::exists(path) &&
        prompts->question(this, kCreateTitle, replaceExistingProjectQuestion(path), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) != QMessageBox::Yes)
        return false;

    // The photo that is shown first is the project's active image in the file as well, so that the file
    // matches the project as it opens.
    for (const ProjectImage &photo : std::as_const(m_photos)) {
        // With a BOTTOM photo added first and a TOP photo WITH_COMPONENTS second, the second
        // becomes active. If there is no such photo the first one does, and without photos the
        // active id stays empty.
        if (photo.slot() == QLatin1String("TOP") && photo.content() == QLatin1String("WITH_COMPONENTS")) {
            project.setActiveImageId(photo.id());
            break;
        }
    }
    if (project.activeImageId().isEmpty() && !m_photos.isEmpty())
        project.setActiveImageId(m_photos.first().id());

    // The last step that can fail. The previous workspace is still untouched at this point.
    if (!writeProjectFile(path, project, &error)) {
        prompts->critical(this, kCreateTitle, QStringLiteral("Failed to save project.\n\n") + error);
        return false;
    }

    MainWindowContext &context = m_context;
    resetWorkspaceToNoProject(context);
    // The old workspace is emptied before the new session begins. The project is moved into the
    // session, so the local variable must not be read afterwards; the steps below work through the
    // context.
    beginProjectSession(context, QFileInfo(path).absoluteFilePath(), std::move(project));
    noteProjectWritten(context);
    // The file may have replaced another project's: a snapshot of that project is not newer work of this one.
    discardRecoverySnapshot(context, context.projectPath());
    closeRecoveryPrompt(context);
    restartRecoveryTimer(context);
    // The list gets the path held by the context, which was passed in absolute form, so the entry
    // does not depend on the working directory.
    context.recentProjects->add(context.projectPath());
    rebuildRecentProjectsMenu(context);
    setProjectActionsEnabled(context, true);
    updateWindowTitle(context);
    ProjectWorkspace::refreshProjectTree(context);
    ProjectWorkspace::activateFirstPhoto(context);
    // Closes the dialog only when the new project is fully open, which ends the exec call in
    // showCreateProjectDialog.
    accept();
    return true;
}

void showCreateProjectDialog(MainWindowContext &context) {
    // Asked first, so that nobody fills in the whole dialog only to be stopped by unsaved work.
    if (!confirmProjectMayBeReplaced(context, kCreateTitle))
        return;
    NewProjectDialog dialog(context, context.window.get());
    // The result is not needed: on success createProject has already opened the project, and on a
    // cancel nothing has changed in the workspace.
    dialog.exec();
}
