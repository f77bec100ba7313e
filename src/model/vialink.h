#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// One copper layer of a through VIA, TOP to BOTTOM.
struct ThroughViaStackLayer {
    enum Mode : qint32 {
        Contact = 0, // "CONTACT": the VIA has a pad on this layer
        Passage = 1, // "PASSAGE": the hole only passes
    };

    QString layer_id;
    qint32 mode = Contact;
    double copper_diameter_mm = 0.0;
    bool isolate_from_planes = false;

    bool operator==(const ThroughViaStackLayer &) const = default;
};

// The recipe of a through VIA; its drill and centre belong to the owning link.
struct ThroughViaStack {
    QList<ThroughViaStackLayer> layers;
    double passage_clearance_mm = 0.2;
    QString confirmed_net;

    bool operator==(const ThroughViaStack &) const = default;

    // Stores a stack into a link's optional stack: over the held stack, or as a new one.
    static void assign(std::optional<ThroughViaStack> *target, const ThroughViaStack &stack) { *target = stack; }
};

namespace ViaLinking {

struct Member {
    QString layer_id;
    QString via_id;

    bool operator==(const Member &) const = default;
};

// One physical VIA seen on several synchronized CAD layers under a MASTER VIA.
struct Link {
    QString id;
    QString synchronization_group_id;
    QString master_layer_id;
    QString master_via_id;
    std::optional<QPointF> board_center_mm;
    double finished_drill_diameter_mm = 0.0;
    QList<Member> members;
    std::optional<ThroughViaStack> through_stack;

    bool operator==(const Link &) const = default;
};

} // namespace ViaLinking
