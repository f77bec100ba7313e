#pragma once

#include "componentrecords.h"
#include "editrecord.h"
#include "listchange.h"
#include "pattern.h"
#include "projectimage.h"
#include "vialink.h"

#include <QList>
#include <QString>

// What the writer of one list of a layer told of it since the last record: how the list written last (`latest`) came
// from the one seen then.
template <typename T> struct NotedList {
    QList<T> base; // the list seen at the last record
    QList<T> latest;
    ListDerivation derivation;
    bool valid = false;

    // The derivation, when it leads from the list seen to the one the layer holds now.
    const ListDerivation *leading(const QList<T> &seen, const QList<T> &now) const {
        const auto same = [](const QList<T> &a, const QList<T> &b) {
            return a.constData() == b.constData() && a.size() == b.size();
        };
        return valid && same(base, seen) && same(latest, now) ? &derivation : nullptr;
    }
};

// Tells what changed in the project's layers, VIA links, placed components and patterns since it last looked:
// it keeps the lists it saw (shared copies, never pointers) and compares only those that are no longer the ones
// it holds, record by record from both ends. A commit of the layer editor so costs a pass over the lists it
// wrote, and nothing over the others. A writer that says where it wrote (`noteWrite`) spares even that pass: the
// list is then compared at those places only. Lives beside the editor on the GUI thread.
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

    // How the last record was made: the lists compared where their writers said they wrote, and those compared whole.
    struct Counts {
        int toldLists = 0;
        int wholeLists = 0;
    };
    Counts lastCounts() const { return m_counts; }

    // A list of a layer written since the last record: the layer held `before` and holds `after` now, made from it
    // by the splices in turn (each on the list the one before left). Writes told one after the other add up; a list
    // the layer holds that is neither one told of nor the one seen last (written by someone who did not tell) is
    // compared whole again. Defined for traces, pads, VIAs, holes and copper areas.
    template <typename T>
    void noteWrite(const QString &layerId, const QList<T> &before, const QList<T> &after,
                   const QList<ListDerivation::Splice> &splices);
    // The same for the project's VIA links.
    void noteLinkWrite(const QList<ViaLinking::Link> &before, const QList<ViaLinking::Link> &after,
                       const QList<ListDerivation::Splice> &splices);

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
    struct LayerNotes {
        QString id;
        NotedList<CADTrace> traces;
        NotedList<CADPad> pads;
        NotedList<CADVia> vias;
        NotedList<MechanicalHole> holes;
        NotedList<CopperArea> areas;
    };
    const LayerNotes *notesOf(const QString &layerId) const;
    template <typename T>
    static void noteOn(NotedList<T> &noted, const QList<T> &held, const QList<T> &before, const QList<T> &after,
                       const QList<ListDerivation::Splice> &splices);

    static LayerLists capture(const ProjectImage &layer);
    static bool sameFrame(const LayerLists &held, const ProjectImage &layer);

    bool m_valid = false;
    QList<LayerLists> m_layers;
    QList<ViaLinking::Link> m_links;
    QList<ComponentLibrary::ComponentInstance> m_instances;
    QList<PatternTools::Pattern> m_patterns;
    QList<LayerNotes> m_notes;
    NotedList<ViaLinking::Link> m_linkNotes;
    Counts m_counts;
};
