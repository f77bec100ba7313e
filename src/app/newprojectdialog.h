#pragma once

#include "cadproject.h"
#include "projectimage.h"

#include <QDialog>
#include <QList>
#include <QPixmap>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
struct MainWindowContext;

// File > New Project: the passport of the board and its photos. Create writes the project file into the
// projects folder at once and makes it the open project.
class NewProjectDialog : public QDialog {
    Q_OBJECT

public:
    NewProjectDialog(MainWindowContext &context, QWidget *parent);

    // The Add Photo button: a photo file and its slot, appended to the list.
    void choosePhotoForSlot();
    // The Create button: on success the dialog is accepted.
    bool createProject();

    const QList<ProjectImage> &photos() const { return m_photos; }
    // The file a project of this name is written to.
    static QString projectFileName(const QString &name);
    // The label of a photo's slot and content in the slot chooser ("TOP WITH COMPONENTS").
    static QString slotLabel(const ProjectImage &photo);

private:
    CADProject buildProject() const;
    // Shows the chosen photo of the list whole in the preview box; the count follows the list.
    void showPhoto(int row);

    MainWindowContext &m_context;
    QLineEdit *m_name = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_manufacturer = nullptr;
    QLineEdit *m_model = nullptr;
    QLineEdit *m_partNumber = nullptr;
    QLineEdit *m_hardwareVersion = nullptr;
    QLineEdit *m_softwareVersion = nullptr;
    QListWidget *m_photoList = nullptr;
    QLabel *m_photoCount = nullptr;
    QLabel *m_preview = nullptr;
    QList<ProjectImage> m_photos;
    QList<QPixmap> m_previews; // one per photo, null when its preview could not be decoded
};

// Asks about unsaved work of the open project, then runs the dialog.
void showCreateProjectDialog(MainWindowContext &context);
