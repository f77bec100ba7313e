#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "projectimage.h"

#include <QDialog>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <memory>

namespace Silkscreen {

// The modal editor of one board side's silkscreen: stroke-font texts placed with the mouse, edited and moved,
// component bodies with their reference texts, outlines trimmed at the solder-mask openings, over the copper of
// the same side. Objects closer to an opening than the clearance are drawn red. Works on copies of the layers;
// the caller takes resultObjects() when the dialog is accepted.
class EditorDialog : public QDialog {
public:
    EditorDialog(const ProjectImage &silkscreenLayer, const ProjectImage &copperLayer,
                 const QList<ComponentLibrary::ComponentInstance> &components, QWidget *parent = nullptr);
    ~EditorDialog() override;

    // The mask openings of the side in the silkscreen layer's millimetres, and why they are missing (empty when
    // they are usable). Until they arrive the clearance is not checked.
    void setMaskOpenings(const QList<QPainterPath> &openings, const QString &status);

    // The turn that levels the board on screen, in the silkscreen layer's pixel axes (layerLevellingDegrees): the
    // view shows the board level and the rotation box gives angles square to the board, stored less this turn.
    void setBoardLevellingDegrees(double degrees);

    // The strokes of all objects in object order: the silkscreen layer's new stroke list.
    QList<CADTrace> resultObjects() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace Silkscreen
