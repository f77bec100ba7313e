#pragma once

#include "componentrecords.h"

#include <QString>
#include <QStringList>

// What makes a component definition, a footprint, a definition snapshot and a placed instance acceptable.
// Each validator returns every problem found, in a fixed order, as English sentences; empty means valid.
// They never change the record and never fail otherwise.
namespace ComponentLibrary {

QStringList validateComponentDefinition(const ComponentDefinition &definition);
QStringList validateFootprintDefinition(const FootprintDefinition &footprint);
// Both definitions' problems (prefixed "Component: " and "Footprint: ") and how they fit together.
QStringList validateDefinitionSnapshot(const DefinitionSnapshot &snapshot);
// The instance's own rules, then the snapshot's problems prefixed "Definition: ".
QStringList validateComponentInstance(const ComponentInstance &instance);

// A net name a user may confirm for a pad: not blank, at most 80 UTF-16 units, printable units only.
bool isValidPadNetName(const QString &name);

} // namespace ComponentLibrary
