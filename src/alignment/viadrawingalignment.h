#pragma once

#include "viaalignmentevaluation.h"

#include <QList>
#include <QString>
#include <QTransform>

class ProjectImage;

// Aligning one CAD drawing onto another through stored VIA pairs: the rules of each step, on layer records and a
// layer list only, so that they are tested without the main window. The main window runs the dialog, the preview
// and the questions between the steps.

// The pairs seen from the other side: reference and target VIA ids and centres exchanged, link ids kept.
QList<ViaPair> swapViaPairSides(const QList<ViaPair> &pairs);

// Whether the fit looks for a mirrored transform: the canvas mirror flags of both layers, exclusive-or.
bool viaAlignmentMirrorSense(const ProjectImage &reference, const ProjectImage &target);

// What is known of target pixels to reference pixels before this alignment: through a common group, or the identity
// for two drawings over the same photo; `known` is off when nothing ties them.
struct ViaAlignmentRelation {
    QTransform transform;
    bool known = false;
};
ViaAlignmentRelation knownViaAlignmentRelation(const ProjectImage &reference, const ProjectImage &target);

// Why the two layers cannot be aligned as chosen (two different groups, or a target that is its group's fixed
// reference); empty when they can.
QString viaAlignmentGroupRefusal(const ProjectImage &reference, const ProjectImage &target);

// The scale, turn, offset, mirror and bounds of an evaluated alignment, as shown in the questions.
QString viaAlignmentSummary(const ViaAlignmentEvaluation &evaluation);

// Writes an accepted alignment: the reference keeps its group (or founds "cad_sync_group_N" as its MASTER), the
// target joins it with `fitted` (target pixels to reference pixels) followed by the reference's own transform, and
// both store their pair centres and the counts. False, with the reason, when a layer is missing; nothing written.
bool applyViaDrawingAlignment(QList<ProjectImage> &layers, const QString &referenceId, const QString &targetId,
                              const QList<ViaPair> &pairs, const QTransform &fitted, int inlierCount,
                              QString *error = nullptr);
