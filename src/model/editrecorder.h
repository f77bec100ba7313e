#pragma once

#include "componentrecords.h"
#include "editrecord.h"
#include "pattern.h"
#include "projectimage.h"
#include "vialink.h"

#include <QList>
#include <QString>

// Tells what changed in the project's layers, VIA links, placed components and patterns since it last looked:
// it keeps the lists it saw (shared copies, never pointers) and compares only those that are no longer the ones
// it holds, record by record from both ends. A commit of the layer editor so costs a pass over the lists it
// wrote, and nothing over the others. Lives beside the editor on the GUI thread.
class EditRecorder {
public:
    struct Sources {
        const QList<ProjectImage> *layers = nullptr;
        const QList<ViaLinking::Link> *viaLinks = nullptr;
        const QList<ComponentLibrary::ComponentInstance> *componentInstances = nullptr;
        const QList<PatternTools::Pattern> *patterns = nullptr;
    };

    // Takes the present state as the one the next record starts from.
    void reset(const Sources &sources);
    // What changed since the last reset or record, as a record of the edit on the layer; the present state
    // becomes the one the next record starts from.
    EditRecord take(const Sources &sources, const QString &layerId, EditCause cause);

private:
    struct LayerLists {
        QString id;
        QString kind;
        QString manufacturingType;
        double millimetersPerPixel = 0.0;
        QTransform calibration;
        QString group;
        QTransform synchronization;
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        QList<MechanicalHole> holes;
        QList<CopperArea> areas;
    };
    static LayerLists capture(const ProjectImage &layer);
    static bool sameFrame(const LayerLists &held, const ProjectImage &layer);

    bool m_valid = false;
    QList<LayerLists> m_layers;
    QList<ViaLinking::Link> m_links;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QList<PatternTools::Pattern> m_patterns;
};
