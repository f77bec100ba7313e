#pragma once

#include "cadproject.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Networks reached from a network through placed two-pin resistors (a signal passes a resistor, copper does not).
// This build answers the queries the clean PCB view asks; marking a footprint as a resistor and confirming its
// pin nets come with the electrical views.
namespace Electrical {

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

ResistorPathResult resistorPassThroughPath(const CADProject &project, const QString &networkId);

// The user text of a result; empty for status 0.
QString resistorPassThroughMessage(const ResistorPathResult &result);

} // namespace Electrical
