#pragma once

#include "photofitsolver.h"
#include "projectimage.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;

namespace PhotoUnderlay {

class PreviewCanvas;

// Chooses the photo under a CAD layer: the old photo it was drawn on or a synchronized Crop of a new photo,
// shifted by hand and refined by point pairs. The dialog works on its own copies of the layer and the layer
// list and never writes the project; the caller reads the three results after Accepted.
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    PreviewDialog(const ProjectImage &cadLayer, const QList<ProjectImage> &layers, const QByteArray &oldPhotoBytes,
                  QWidget *parent = nullptr);
    ~PreviewDialog() override;

    // Empty: the old photo, no replacement.
    QString selectedPhotoLayerId() const;
    QList<FitPair> fitPointsForSelection() const;
    QPointF manualOffsetForSelection() const;

    void updatePreview();

private:
    void applyManualOffset(const QPointF &offset);
    void reset();
    void refineByPoints();
    // The preview of the Crop, decoded once per selected Crop (a failure is remembered too).
    const QImage &newPhotoPreview(const ProjectImage &crop);

    ProjectImage m_cadLayer;
    QList<ProjectImage> m_layers;
    QComboBox *m_photoCombo = nullptr;
    PreviewCanvas *m_canvas = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_status = nullptr;
    QSlider *m_opacitySlider = nullptr;
    QPushButton *m_refineButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QDoubleSpinBox *m_offsetX = nullptr;
    QDoubleSpinBox *m_offsetY = nullptr;
    QImage m_oldPhotoPreview;
    QByteArray m_oldPhotoBytes;
    QImage m_newPhotoPreview;
    QString m_newPhotoPreviewId;
    QString m_editedFitId;
    QList<FitPair> m_editedFit;
    QString m_editedOffsetId;
    QPointF m_editedOffset;
};

} // namespace PhotoUnderlay
