#pragma once

#include "synchronizationguide.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>

#include <atomic>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTextEdit;
class QTimer;
class QWidget;

// The crop preview bar: visible while a chosen crop (the context's crop selection) waits for "Accept" or "Cancel".
struct CropPreviewState {
    QWidget *bar = nullptr;
    QLabel *label = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
};

// The image-processing preview bar of a Crop layer and the preview it waits on. A preview result whose generation
// is no longer current is dropped.
struct ImageProcessingPreviewState {
    QWidget *bar = nullptr;
    QLabel *title = nullptr;
    QLabel *strengthLabel = nullptr;
    QSlider *strength = nullptr;
    QLabel *status = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    QTimer *timer = nullptr; // single shot, 220 ms after the last strength change
    QString layerId;
    int mode = 0;
    QByteArray originalBytes;
    QByteArray processedBytes;
    int processedStrength = 0; // the strength the processed bytes were made with
    int generation = 0;
    // Crop processing: the generation as the pool task sees it, so that an overtaken task stops early.
    std::shared_ptr<std::atomic<int>> latestGeneration = std::make_shared<std::atomic<int>>(0);
};

// The synchronization preview bar and the fit it shows, filled by the synchronization commands; also whether a
// synchronization by points is being picked.
struct SynchronizationPreviewState {
    QWidget *bar = nullptr;
    QLabel *label = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    bool picking = false;
    QString referenceLayerId;
    QString alignedLayerId;
    QString referenceGroupId;
    QString alignedGroupId;
    QList<QPointF> referencePoints;
    QList<QPointF> alignedPoints;
    QTransform transform;
    int pointCount = 0;
    int inlierCount = 0;
    double error = 0.0;
};

// The editors of the selected CAD object in the Properties dock and what they show. The layer is kept by its id
// and looked up at every use: the layer list may have moved since.
struct PropertiesPanelState {
    QGroupBox *group = nullptr;
    QLabel *id = nullptr;
    QLabel *type = nullptr;
    QLabel *layer = nullptr;
    QLabel *geometry = nullptr;
    QLabel *network = nullptr;
    QLabel *connections = nullptr;
    QDoubleSpinBox *size = nullptr;
    QComboBox *status = nullptr;
    QTextEdit *comment = nullptr;
    QPushButton *deleteButton = nullptr;
    QString layerId;
    int kind = 0;
    int index = -1;
    bool updating = false;
    // Size edits: the rebuild waits until a run of steps has ended (the timer), and the steps of one run of one
    // object are one undo step (the run number changes with the object and when the spin box's editing ends).
    QTimer *rebuildTimer = nullptr;
    bool rebuildPending = false;
    int sizeRun = 0;
};

// Values the size dialogs propose again for the rest of the run.
struct RememberedDialogValues {
    double traceWidthMillimeters = 0.25;
    double viaCopperMillimeters = 0.8;
    double viaDrillMillimeters = 0.4;
    double guideCircleMillimeters = 5.0;
    double guideSquareWidthMillimeters = 5.0;
    double guideSquareHeightMillimeters = 5.0;
};

