#pragma once

// The state of the copper void editor, shared by its two source files: the dialog with its commands, refresh
// and background check (coppervoideditordialog.cpp), and the drawing and picking of voids
// (coppervoideditordrawing.cpp).

#include "cadproject.h"
#include "copperrefillrunner.h"
#include "coppervoideditordialog.h"
#include "coppervoideditorview.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <limits>
#include <optional>

class QAction;
class QDoubleSpinBox;
class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QLabel;
class QListWidget;
class QPushButton;

namespace CopperVoid {

struct EditorDialog::Impl {
    static constexpr int kMaximumUndoSteps = 40;
    // The pause after the last change before the set is checked, in milliseconds.
    static constexpr int kCheckDelayMilliseconds = 120;

    EditorDialog *dialog = nullptr;
    ProjectImage layer;
    QList<ComponentLibrary::ComponentInstance> componentInstances;
    QList<CopperArea> voids;
    QList<QList<CopperArea>> undoStack;
    std::optional<CopperArea> clipboard;
    bool russian = false;
    bool syncing = false;
    bool drawing = true;
    bool dragging = false;
    int tool = Polygon;
    QList<QPointF> draftPoints;
    QPointF dragStart;
    QPointF pointer;
    View *view = nullptr;
    QGraphicsScene *scene = nullptr;
    QGraphicsPathItem *draftItem = nullptr;
    QListWidget *voidList = nullptr;
    QLabel *messageLabel = nullptr;
    QLabel *sizeLabel = nullptr;
    QPushButton *closeButton = nullptr;
    QDoubleSpinBox *diameterBox = nullptr;
    QDoubleSpinBox *widthBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
    QAction *selectAction = nullptr;
    QAction *circleAction = nullptr;
    QAction *rectangleAction = nullptr;
    QAction *polygonAction = nullptr;
    QAction *separationAction = nullptr;
    QString errorText;

    // The background check: a private project holding the layer with the edited set, refilled by the runner.
    CADProject checkedProject;
    QList<CopperArea> fixedAreas; // the layer's areas that are not voids, without results of earlier voids
    CopperRefillRunner checker;
    QTimer checkDelay;
    quint64 listGeneration = 0;
    quint64 verdictGeneration = std::numeric_limits<quint64>::max();
    bool acceptWhenChecked = false;
    std::function<void(const QString &)> checkFinished;

    // Scene items: the layer's traces, pads, VIAs and footprint pads are built once; the copper of the areas
    // follows each verdict; the void items, the size text and the crosshair follow each refresh.
    QRectF fixedCopperBounds;
    QList<QGraphicsItem *> areaItems;
    QList<QGraphicsItem *> voidItems;
    QList<QGraphicsItem *> selectionMarks;

    Impl(EditorDialog *owner, const ProjectImage &layerCopy,
         const QList<ComponentLibrary::ComponentInstance> &instances, bool russianTexts);

    QString text(const char *russianText, const char *englishText) const;
    QString toolInfoText() const;
    // " mm", or " мм" in Russian.
    QString millimeterUnit() const;

    // Construction.
    void buildInterface(int initialTool);
    void addFixedCopper();
    void setUpCheck();

    // The list and its check.
    void refresh(int index);
    void pushUndoSnapshot();
    void voidListChanged();
    void showVerdict(const QString &verdict, const QList<CopperArea> *checkedAreas);
    void showAreaCopper(const QList<CopperArea> &areas);
    void colourVoidItems();
    void updateSceneRect();
    void showSelectionMarks(int index);
    void showVoidSize(const CopperArea &area);
    QString voidSizeText(const CopperArea &area) const;
    int indexOfVoid(const QString &id) const;

    // Commands.
    void resizeSelected();
    void deleteSelected();
    void copySelected();
    void pasteCopy();
    void undo();
    void moveVoid(const QString &id, const QPointF &offset);
    void fitView();

    // Drawing and picking.
    void setTool(int newTool, bool drawingTool);
    bool handlePointer(const QPointF &scenePoint, int kind);
    bool handleKey(int key);
    CopperArea makeDragShape(const QPointF &end) const;
    void finishShape();
    void addShape(const CopperArea &area);
    void updatePreview();
    void selectVoid(int row);
};

} // namespace CopperVoid
