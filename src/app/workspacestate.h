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

// The image-processing preview bar of a Crop layer; the preview it shows belongs to the open project's session.
struct ImageProcessingPreviewState {
    QWidget *bar = nullptr;
    QLabel *title = nullptr;
    QLabel *strengthLabel = nullptr;
    QSlider *strength = nullptr;
    QLabel *status = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    QTimer *timer = nullptr; // single shot, 220 ms after the last strength change
};

// The synchronization preview bar; the synchronization it shows belongs to the open project's session.
struct SynchronizationPreviewState {
    QWidget *bar = nullptr;
    QLabel *label = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
};

// The editors of the selected CAD object in the Properties dock; the object they show is the open project's
// session's selection.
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
    bool updating = false;
    // Size edits: the rebuild waits until a run of steps has ended.
    QTimer *rebuildTimer = nullptr;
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

