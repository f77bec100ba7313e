#pragma once

// The state of the Board Outline editor, shared by its source files: the dialog with its widgets, commands,
// refresh and validation (boardoutlineeditordialog.cpp), the view's handles, picking, context menu and
// dimension overlay (boardoutlineeditorhandles.cpp), and the mouse tools (boardoutlineeditortools.cpp). What
// is edited lives in the model; this holds the scene and the widgets that show it.

#include "boardoutlineeditordialog.h"
#include "boardoutlineeditorview.h"
#include "outlineeditormodel.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTimer>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QLabel;
class QLayout;
class QPushButton;
class QTabWidget;

namespace Gerber {

struct BoardOutlineEditorDialog::Impl {
    static constexpr int kValidationDelayMilliseconds = 120;
    enum Tab { ContourTab = 0, PointsTab = 1, CornersTab = 2, CutoutsTab = 3, NpthTab = 4 };

    // One live contour on the scene, with the outline it shows now.
    struct ContourItem {
        QGraphicsPathItem *item = nullptr;
        QPolygonF shown;
        int look = -1;
    };

    BoardOutlineEditorDialog *dialog = nullptr;
    OutlineEditorModel model;
    int language = 1;

    // The active mouse tool.
    OutlineEditorTool tool = OutlineEditorTool::None;
    QList<QPointF> polygonDraft;
    QPointF dragStart;
    QPointF dragCurrent;
    bool dragPending = false;
    bool twoClickMode = false;

    // The values last written into the width and height boxes: a box still holding one stands for the exact
    // measured size, not its 4-decimal display.
    double shownWidth = 0.0;
    double shownHeight = 0.0;

    // Scene.
    QGraphicsScene *scene = nullptr;
    OutlineEditor::OutlineView *view = nullptr;
    QGraphicsPixmapItem *backgroundItem = nullptr;
    QList<ContourItem> contourItems;
    QList<OutlineEditor::Handle *> handleItems;
    QList<QGraphicsEllipseItem *> npthItems;
    QGraphicsPathItem *toolPreviewItem = nullptr;
    QList<QGraphicsLineItem *> guideLines;
    QTimer validationTimer;

    // Widgets.
    QComboBox *loopCombo = nullptr;
    QLabel *loopHint = nullptr;
    QComboBox *pointPicker = nullptr;
    QTabWidget *tabs = nullptr;
    QLabel *extentLabel = nullptr;
    QDoubleSpinBox *widthBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
    QLabel *widthRowLabel = nullptr;
    QLabel *heightRowLabel = nullptr;
    QComboBox *resizeAnchor = nullptr;
    QCheckBox *moveAll = nullptr;
    QDoubleSpinBox *shiftStep = nullptr;
    QDoubleSpinBox *shiftX = nullptr;
    QDoubleSpinBox *shiftY = nullptr;
    QLabel *vertexLabel = nullptr;
    QDoubleSpinBox *vertexX = nullptr;
    QDoubleSpinBox *vertexY = nullptr;
    QComboBox *cornerStyle = nullptr;
    QDoubleSpinBox *cornerSize = nullptr;
    QComboBox *cornerScope = nullptr;
    QComboBox *cutoutShape = nullptr;
    QDoubleSpinBox *cutoutX = nullptr;
    QDoubleSpinBox *cutoutY = nullptr;
    QDoubleSpinBox *cutoutWidth = nullptr;
    QDoubleSpinBox *cutoutHeight = nullptr;
    QComboBox *npthPicker = nullptr;
    QDoubleSpinBox *npthX = nullptr;
    QDoubleSpinBox *npthY = nullptr;
    QDoubleSpinBox *npthDiameter = nullptr;
    QCheckBox *showDimensions = nullptr;
    QPushButton *undoButton = nullptr;
    QPushButton *removeVertexButton = nullptr;
    QLabel *status = nullptr;
    QDialogButtonBox *buttons = nullptr;

    Impl(BoardOutlineEditorDialog *owner, const ProjectImage &layer);

    // Texts: written in Russian, shown in the editor's language.
    QString text(const QString &russian) const;
    void showStatus(const QString &russianOrEnglish);
    void translateTexts();

    // Construction (boardoutlineeditordialog.cpp).
    void buildInterface();
    void placeWindow();
    QDoubleSpinBox *makeSpinBox(const char *objectName, double minimum, double maximum);
    QPushButton *makeButton(QLayout *layout, const char *russian, const char *objectName,
                            std::function<void()> command);
    QWidget *buildContourTab();
    QWidget *buildPointsTab();
    QWidget *buildCornersTab();
    QWidget *buildCutoutsTab();
    QWidget *buildNpthTab();
    void addPreviousContours();
    void connectView();

    // Refresh and validation.
    void refreshPreview();
    bool validateNow();
    void refreshContourList();
    void refreshNpthList();
    void updateSelectionPanel();
    void syncContourItems();
    void showCornerOfCurrentVertex();
    int selectedHole() const;
    double viewScale() const;

    // Commands of the buttons.
    void undo();
    void moveVertex();
    void insertVertexAfterCurrent();
    void removeVertex();
    void applyCorners();
    void resizeContour();
    void shiftContours(double dxMillimeters, double dyMillimeters);
    void addCutout();
    void deleteCutout();
    bool copyCutout();
    bool copyNpth();
    void addNpth();
    void editNpth();
    void deleteNpth();
    void convertCutoutToNotch();
    void fitAll();
    void fitSelected();

    // Validated model operations with their refreshes.
    bool insertCutout(const QList<OutlineControl> &contour);
    bool applyEdgeNotch(const QPointF &start, const QPointF &end);
    bool commitHoles(const QList<MechanicalHole> &candidate, int selectHole);
    void afterContourChange();

    // View, handles and overlay (boardoutlineeditorhandles.cpp).
    void rebuildHandles();
    void selectVertex(int index);
    bool selectAt(const QPointF &point);
    void insertVertexOnEdge(const QPointF &point);
    void showContextMenu(const QPointF &scenePoint, const QPoint &globalPoint);
    bool copySelection();
    bool startPaste();
    void paintForeground(QPainter *painter);

    // Mouse tools (boardoutlineeditortools.cpp).
    void startTool(OutlineEditorTool newTool);
    void cancelTool();
    bool toolPress(const QPointF &point);
    bool toolMove(const QPointF &point);
    bool toolRelease(const QPointF &point);
    bool toolDoubleClick(const QPointF &point);
    void finishTool(const QPointF &point);
    void updateToolPreview(const QPointF &point);
    void updateGuides(const QPointF &point);
    void closePolygon();
    void trimAndClosePolygon();
    std::optional<double> askNpthDiameter(double diameterMillimeters);
    // The corners of a rectangular cutout dragged from one layer point to another, clockwise from the top left; none
    // when it has no area.
    QList<QPointF> cutoutCorners(const QPointF &from, const QPointF &to) const;
    QPainterPath circlePath(const QPointF &centerPixel, double radiusMillimeters) const;
    double edgeNotchTolerance() const;
    std::optional<QList<OutlineControl>> notchFor(const QPointF &start, const QPointF &end,
                                                  bool *startsAtEnd = nullptr) const;
};

} // namespace Gerber
