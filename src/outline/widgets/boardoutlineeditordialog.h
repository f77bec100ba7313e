#pragma once

#include "cadobjects.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QSize>
#include <QTransform>

#include <memory>

class ProjectImage;

namespace Gerber {

// The modal editor of a Board Outline layer: vertices, rounded and chamfered corners, size and position of a
// contour, cutouts, edge notches and NPTH holes, over an optional photo, with dimensions, its own undo and a
// validation that lets "Accept" through only for a valid outline. It works on a copy of the layer and never
// writes the project: after Accepted the caller applies resultTraces and resultMechanicalHoles as one edit.
// The texts are written in Russian and shown in the language given by setLanguage (Russian until then).
class BoardOutlineEditorDialog : public QDialog {
public:
    explicit BoardOutlineEditorDialog(const ProjectImage &layer, QWidget *parent = nullptr);
    ~BoardOutlineEditorDialog() override;

    // 0 English, 1 Russian.
    void setLanguage(int language);
    // A photo under the outline: its bytes, the pixel size the project records for it and the transform from
    // its pixels into the layer's pixels. An empty or undecodable photo is ignored.
    void setBackgroundPhoto(const QByteArray &bytes, const QSize &size, const QTransform &photoToLayer);
    // The turn that levels the board on screen, in the layer's pixel axes (layerLevellingDegrees): the view shows
    // the board level, and sizes, coordinates and shifts are measured along the board's axes.
    void setBoardTurnDegrees(double degrees);

    // One trace per contour, in contour order, and the NPTH holes.
    QList<CADTrace> resultTraces() const;
    QList<MechanicalHole> resultMechanicalHoles() const;

    struct Impl;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Impl> d;
};

} // namespace Gerber
