#pragma once

#include "componentrecords.h"
#include "copperarea.h"
#include "coppervoidshapes.h"
#include "projectimage.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace CopperVoid {

// The message of a refused void set in the editor's language: English as it is; in Russian with the known
// English prefixes of the separation and void refill put into Russian.
QString validationMessage(const QString &error, bool russian);

// The modal editor of every copper void and separation stroke of one CAD copper layer, drawn over a flat
// picture of the layer's copper. It works on copies of the layer and the placed components and never writes
// the project: after Accepted the caller commits resultAreas as the layer's whole set of voids.
//
// Every change of the set is checked with the real separation and void refill of the fill engine, on a copy
// of the layer on a worker thread, a short while after the last change (a newer change supersedes an older
// check); the verdict and the outline colours follow when it arrives. OK closes only on a finished shape and
// a set that the engine accepts, waiting for the verdict of the current set when it is still being checked.
// The texts are in one language, chosen when the dialog is built.
class EditorDialog : public QDialog {
public:
    EditorDialog(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &componentInstances,
                 Shape initialTool, bool russian, QWidget *parent = nullptr);
    ~EditorDialog() override;

    // The edited voids, separation strokes included.
    QList<CopperArea> resultAreas() const;

    void accept() override;

    // Called on the GUI thread with every verdict that arrives for the current set (empty: accepted).
    void setCheckFinishedCallback(std::function<void(const QString &verdict)> callback);
    // Whether the verdict shown belongs to the current set of voids.
    bool isVerdictCurrent() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace CopperVoid
