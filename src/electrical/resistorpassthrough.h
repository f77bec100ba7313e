#pragma once

#include "cadproject.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Networks reached from a network through placed two-pin resistors (a signal passes a resistor, copper does not),
// and the two annotations of a placed footprint behind that view: its commutation role and the net names the user
// confirmed for its pins. Nothing here changes the connection list.
namespace Electrical {

// What a search from one network reaches: the networks (without the start) and the resistors crossed.
struct ResistorReach {
    QSet<QString> reachedNetworks;
    QStringList resistorReferences; // sorted, no repeats
};

struct ResistorPathResult {
    // 0 networks reached, 1 no such network, 2 no resistor placed, 3 no resistor joins two different single
    // networks, 4 none of those is reached from the network.
    int status = 1;
    QSet<QString> reachedNetworks;
    QStringList resistorReferences; // sorted, no repeats
    int footprintOnlyCount = 0;
    int resistorCount = 0;
    int usableResistorCount = 0;
};

// Exactly two footprint pads, and the resistor role, or (placed as a component) a resistor category.
bool isPassThroughResistor(const ComponentLibrary::ComponentInstance &component);

// Breadth-first over the networks joined by usable pass-through resistors (two pins on two different single
// networks); empty when the network does not exist.
ResistorReach reachThroughResistors(const CADProject &project, const QString &networkId);

ResistorPathResult resistorPassThroughPath(const CADProject &project, const QString &networkId);

// The user text of a result; empty for status 0.
QString resistorPassThroughMessage(const ResistorPathResult &result);

// A kind of commutation element the assignment offers; only the resistor is available.
struct CommutationElement {
    int code = 0;
    QString label;
    bool available = false;
};
QList<CommutationElement> commutationElementKinds();

// Sets the commutation role (empty or "RESISTOR_DC") and the confirmed pin nets of a placed component together.
// Names are trimmed and upper-cased; an empty name drops its pin. False, with the project unchanged and the reason
// in the error text (cleared first), for an unknown component, an unsupported role, a resistor without two
// different pins, a key that is not a pad of the footprint, or a name that is too long or holds a character that
// is not printable.
bool setResistorPassThrough(CADProject &project, const QString &componentId, const QString &role,
                            const QMap<QString, QString> &padNets, QString *error = nullptr);

// Sets ("RESISTOR_DC") or clears the role alone; the confirmed pin nets stay.
bool setFootprintResistorRole(CADProject &project, const QString &componentId, bool set, QString *error = nullptr);

} // namespace Electrical
