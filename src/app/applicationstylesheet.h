#pragma once

#include <QString>

// The style sheet of the whole application: the dark workbench look over the circuit background picture.
QString applicationStyleSheet();
