#pragma once

#include "componentcatalog.h"
#include "footprintsave.h"
#include "librarydialogservices.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QIcon>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The SMD footprint editor: the user builds or edits a surface-mount land pattern from a template with a live,
// zoomable preview and saves it into the user library as a new version or a new footprint. The footprint is
// shown and edited in its stored frame (X to the right, Y down, a positive pad angle turning clockwise), the
// frame the library preview and the board placement use, so a saved footprint lands on the board as drawn.
namespace FootprintGenerator {

// A value box of the editor: 4 decimals, step 0.05, the value taken when editing ends.
QDoubleSpinBox *createValueSpinBox(QWidget *parent, double value, double minimum, double maximum);

// The icon of the main window's footprint generator action (32 x 32).
QIcon editorIcon();

class EditorDialog : public QDialog {
public:
    using CatalogSavedCallback = std::function<void(const ComponentLibrary::ComponentCatalog &)>;

    // Starts with the built-in 0603 chip footprint. The catalog is the library's as read from disk: its SMD
    // footprints (at most 256 pads, none drilled) follow the built-ins among the templates.
    EditorDialog(const QString &libraryRoot, const ComponentLibrary::ComponentCatalog &catalog,
                 QWidget *parent = nullptr);
    ~EditorDialog() override;

    // Called after every successful save with the catalog that was written.
    void setCatalogSavedCallback(CatalogSavedCallback callback) { m_catalogSaved = std::move(callback); }
    void setDialogServices(const ComponentLibrary::DialogServices &services) { m_services = services; }

    // The footprint as the editor's controls describe it.
    ComponentLibrary::FootprintDefinition footprintFromEditor() const;
    const QList<ComponentLibrary::FootprintDefinition> &templates() const { return m_templates; }
    ComponentLibrary::FootprintDefinition currentFootprint() const { return m_currentFootprint; }
    bool hasUnsavedChanges() const { return m_unsaved; }
    // A save runs in the background; the dialog keeps its controls locked until it ends.
    bool isSaving() const { return m_saving; }
    QRectF previewBounds() const { return m_previewBounds; }

    // Closes only when nothing unsaved would be lost (or the user agrees), and never during a save.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SaveOutcome {
        bool ok = false;
        ComponentLibrary::FootprintDefinition saved;
        ComponentLibrary::ComponentCatalog catalog;
        QString error;
    };

    void buildWidgets();
    void wireWidgets();
    void appendPadRow(const ComponentLibrary::FootprintPad &pad);
    int selectedPadRow() const;
    QString selectedPadId() const;
    void refreshFromEditor(bool geometryChanged);
    void showValidation(const QStringList &errors);
    void rebuildPadChoice(const ComponentLibrary::FootprintDefinition &footprint);
    void drawPreview(const ComponentLibrary::FootprintDefinition &footprint);
    void updateSelectedPadPanel();
    void addPad();
    void removeSelectedPad();
    void loadFootprint(const ComponentLibrary::FootprintDefinition &footprint);
    void openSelectedTemplate();
    bool confirmDiscardChanges();
    void saveFootprint(bool asNewFootprint);
    std::optional<QString> askNewFootprintName(const QString &proposal);
    void finishSave();
    void setSavingState(bool saving);
    void scheduleFit();
    void fitPreview();

    CatalogSavedCallback m_catalogSaved;
    QString m_libraryRoot;
    QList<ComponentLibrary::FootprintDefinition> m_templates;
    ComponentLibrary::FootprintDefinition m_currentFootprint;
    bool m_updating = false;
    bool m_unsaved = false;
    bool m_fitPending = true;
    bool m_saving = false; // from the start of a save until its result is applied
    QRectF m_previewBounds;

    QComboBox *m_padChoice = nullptr;
    QLineEdit *m_padNumber = nullptr;
    QComboBox *m_padShape = nullptr;
    QList<QDoubleSpinBox *> m_padValues; // X, Y, width, height, angle, radius
    QComboBox *m_templateBox = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_packageEdit = nullptr;
    QDoubleSpinBox *m_bodyX = nullptr;
    QDoubleSpinBox *m_bodyY = nullptr;
    QTableWidget *m_padTable = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_saveVersion = nullptr;
    QPushButton *m_saveCopy = nullptr;

    ComponentLibrary::DialogServices m_services;
    QFutureWatcher<SaveOutcome> m_saveWatcher;
    QList<QWidget *> m_lockedWhileSaving;
    QStringList m_errors;
};

} // namespace FootprintGenerator
