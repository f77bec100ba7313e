/*
 * Rehearses a line calibration on a copy of the project's layer list and asks only when objects
 * would change size. The copy is calibrated, the result is carried on to other layers of the copy,
 * and the lists before and after are compared; the number of affected objects decides whether a
 * question appears. The early exits all return true and leave the project untouched, so false can
 * come only from the user's answer.
 */
#include "calibrationquestion.h"

#include "cadproject.h"
#include "layercalibrationchange.h"
#include "layernames.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "userprompts.h"

#include <QMainWindow>

namespace {

// Where X and Y come to disagree by more than this, the question says so.
constexpr double kDisagreementNoted = 0.05;

// Five decimals keep small changes visible: 0.0423 and 0.04234 read as 0.04230 and 0.04234.
QString scale(double millimetersPerPixel) {
    return QString::number(millimetersPerPixel, 'f', 5);
}

} // namespace

bool confirmLayerCalibration(MainWindowContext &context, const ProjectImage *layer,
                             const CADCanvas::CalibrationApply &apply) {
    if (!context.project || !layer || !apply)
        return true;
    const QList<ProjectImage> &layers = context.project->layers();
    // The list shares its data with the project's until the non-const loop below detaches it, so
    // apply() writes to elements of the copy.
    QList<ProjectImage> trial = layers;
    bool found = false;
    for (ProjectImage &candidate : trial) {
        // Matched by id, because the given pointer cannot point into the copy just made.
        if (candidate.id() == layer->id()) {
            // A refused calibration changes nothing: the canvas reports it, there is nothing to ask.
            if (!apply(candidate))
                return true;
            found = true;
            break;
        }
    }
    if (!found)
        return true;
    // Has to follow apply(): the freshly calibrated layer is the source here, and the comparison
    // below needs the copy in its final state.
    propagateLayerCalibration(trial, layer->id());
    const QList<LayerScaleChange> changes = layerScaleChanges(layers, trial, context.project->componentInstances());
    int objects = 0;
    for (const LayerScaleChange &change : changes)
        objects += change.objectCount;
    // The sum over all changes counts, so rescaling layers without objects asks nothing.
    if (objects == 0)
        return true;

    QStringList lines;
    const LayerScaleChange *disagreeing = nullptr;
    for (const LayerScaleChange &change : changes) {
        lines.append(Localization::pick("• %1: X %2 → %3 mm/px, Y %4 → %5 mm/px (objects: %6)",
                                        "• %1: X %2 → %3 мм/пикс, Y %4 → %5 мм/пикс (объектов: %6)")
                         .arg(Localization::layerNameText(change.layerName), scale(change.beforeX),
                              scale(change.afterX), scale(change.beforeY), scale(change.afterY),
                              QString::number(change.objectCount)));
        // Only the first layer over the limit is named. The value is a fraction: 0.08 passes the
        // 0.05 limit and is printed below as 8.0 %.
        if (!disagreeing && change.afterDisagreement() > kDisagreementNoted)
            disagreeing = &change;
    }
    QString disagreement;
    if (disagreeing)
        disagreement = Localization::pick("\n\nX and Y would then differ by %1 % on %2: check that the line runs along "
                                          "the axis it is meant for and that its length is right.",
                                          "\n\nX и Y тогда разойдутся на %1 % на слое «%2»: проверьте, что линия "
                                          "проведена вдоль нужной оси и длина введена верно.")
                           .arg(QString::number(disagreeing->afterDisagreement() * 100.0, 'f', 1),
                                Localization::layerNameText(disagreeing->layerName));
    // The arg() call with several strings fills all places in one pass, so a "%2" inside a layer
    // name stays plain text.
    const QString text =
        Localization::pick("This calibration changes the scale of layers that already hold drawn objects:\n%1\n\n%2 "
                           "objects change size: what is drawn in pixels (outline, silkscreen, copper areas) stretches "
                           "with the scale, traces and VIAs keep their widths in millimetres.%3\n\nCancel keeps every "
                           "calibration as it is. Apply the calibration?",
                           "Эта калибровка меняет масштаб слоёв, на которых уже нарисованы объекты:\n%1\n\nИзменят "
                           "размер объектов: %2 — нарисованное в пикселях (контур, шелкография, медные области) "
                           "растянется вместе с масштабом, дорожки и VIA сохранят ширину в миллиметрах.%3\n\nОтмена "
                           "оставит все калибровки как есть. Применить калибровку?")
            .arg(lines.join(QLatin1Char('\n')), QString::number(objects), disagreement);
    if (!context.prompts)
        return true;
    const QMessageBox::StandardButton answer = context.prompts->warningQuestion(
        context.window.get(), Localization::pick("Canvas calibration", "Калибровка канвы"), text,
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // Any answer other than Yes counts as a refusal.
    return answer == QMessageBox::Yes;
}
