#pragma once

#include "boardoutlineproposal.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

class ProjectImage;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace Gerber {

// Shows the proposed rectangular Board Outline over the photo and lets the user set the inset from the photo's
// edges. Used to create the first Board Outline and, with a replacement photo, to rebuild its outer perimeter;
// it never changes the project. The source layer is referenced, not copied: it must outlive the dialog.
class BoardOutlineDialog : public QDialog {
public:
    BoardOutlineDialog(const ProjectImage &source, const QByteArray &photoBytes, QWidget *parent = nullptr);
    ~BoardOutlineDialog() override;

    // Rebuild look: the photo of that size, mapped into the layer by the transform, gives the bounds.
    void setReplacementPhoto(const QSize &photoSize, const QTransform &photoToLayer);

    BoardOutlineProposal result() const { return m_proposal; }

private:
    // Recomputes the proposal for the current inset and repaints the preview.
    void paintBoardOutlineProposal();

    const ProjectImage &m_source;
    QByteArray m_photoBytes;
    QImage m_photo;
    QSize m_photoSize;
    QTransform m_photoTransform;
    QRectF m_photoBounds;
    QDoubleSpinBox *m_inset = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_preview = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    BoardOutlineProposal m_proposal;
};

} // namespace Gerber
