#pragma once

#include "manufacturerrules.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reads "manufacturer_rules" of a document's root object. *rules is cleared first and holds a profile only
// when the root carries a valid one; a root without the key succeeds with no profile.
bool readManufacturerRules(const QJsonObject &root, std::optional<ManufacturerRules> *rules, QString *error = nullptr);

// The "manufacturer_rules" object of a profile, all six members.
QJsonObject writeManufacturerRules(const ManufacturerRules &rules);
