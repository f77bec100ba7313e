#pragma once

#include "photofitsolver.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTransform>

class QLabel;
class QPushButton;

namespace PhotoUnderlay::Fit {

class PointView;

// Refines how a replacement photo lies under a CAD layer by clicked point pairs: a point on the old photo
// (left, CAD pixels) and the same feature on the new photo (right, photo pixels). The fit is recomputed after
// every change; the dialog returns only its pairs and changes nothing else.
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    // synchronization maps new-photo pixels to CAD pixels; the previews are drawn stretched over the CAD size and
    // the new photo's size.
    PreviewDialog(const QImage &oldPhotoPreview, const QSize &cadSize, const QImage &newPhotoPreview,
                  const QSize &newPhotoSize, const QTransform &synchronization, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    // The full-resolution pictures behind the previews, for exact picking.
    void setSourceImageBytes(const QByteArray &oldPhotoBytes, const QByteArray &newPhotoBytes);
    void setPairs(const QList<FitPair> &pairs);
    QList<FitPair> pairs() const { return m_pairs; }
    bool isFitValid() const { return m_fitValid; }
    void updateFit();

private:
    void pickCadPoint(const QPointF &point);
    void pickPhotoPoint(const QPointF &point);
    void removeLastPair();

    QList<FitPair> m_pairs;
    QPointF m_pendingCadPoint;
    bool m_pending = false;
    QImage m_newPhotoPreview;
    QSize m_cadSize;
    QSize m_newPhotoSize;
    QTransform m_synchronization;
    Result m_fit;
    bool m_fitValid = false;
    PointView *m_leftView = nullptr;
    PointView *m_rightView = nullptr;
    PointView *m_overlayView = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_acceptButton = nullptr;
};

} // namespace PhotoUnderlay::Fit
