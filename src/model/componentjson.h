#pragma once

#include "componentrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

// The JSON form of component records, shared by the project file ("component_instances") and the component
// library's catalog. Reading is strict: every required key with its JSON type, enumeration names exact, and
// the first problem ends the read with one English message naming the field by a dotted path.
namespace ComponentLibrary {

// Whole records. The error text is cleared first; on failure the output is left as it was.
// An instance is read under the path "component_instance" and validated.
bool readComponentInstance(const QJsonObject &object, ComponentInstance &instance, QString *error = nullptr);
QJsonObject writeComponentInstance(const ComponentInstance &instance);
// Catalog definitions: read under "component_definition" / "footprint_definition", then validated.
bool readComponentDefinition(const QJsonObject &object, ComponentDefinition &definition, QString *error = nullptr);
bool readFootprintDefinition(const QJsonObject &object, FootprintDefinition &footprint, QString *error = nullptr);
QJsonObject writeComponentDefinition(const ComponentDefinition &definition);
QJsonObject writeFootprintDefinition(const FootprintDefinition &footprint);

// Building blocks: read every key and nested object under the given path, without validation. They set the
// error text only on failure and may leave the output partly filled, so give them fresh records.
bool readComponentDefinitionFields(const QJsonObject &object, const QString &path, ComponentDefinition &definition,
                                   QString *error = nullptr);
bool readFootprintDefinitionFields(const QJsonObject &object, const QString &path, FootprintDefinition &footprint,
                                   QString *error = nullptr);
bool readComponentPin(const QJsonObject &object, const QString &path, ComponentPin &pin, QString *error = nullptr);
bool readDatasheetReference(const QJsonObject &object, const QString &path, DatasheetReference &datasheet,
                            QString *error = nullptr);
bool readFootprintPad(const QJsonObject &object, const QString &path, FootprintPad &pad, QString *error = nullptr);
// "x" and "y", or "width" and "height", as finite numbers.
bool readPointMm(const QJsonObject &object, const QString &path, QPointF &point, QString *error = nullptr);
bool readSizeMm(const QJsonObject &object, const QString &path, QSizeF &size, QString *error = nullptr);
// False for a name outside the list (compared exactly).
bool parsePinElectricalType(const QString &name, PinElectricalType &type);

// Field readers: one message on failure, "Component field '<path>.<key>' ...". A value is stored only when
// its JSON type is right; a string is stored before the blank check.
bool readStringField(const QJsonObject &object, const QString &key, const QString &path, QString &value,
                     bool allowBlank, QString *error = nullptr);
bool readNumberField(const QJsonObject &object, const QString &key, const QString &path, double &value,
                     QString *error = nullptr);
bool readIntegerField(const QJsonObject &object, const QString &key, const QString &path, qint32 &value,
                      QString *error = nullptr);
bool readObjectField(const QJsonObject &object, const QString &key, const QString &path, QJsonObject &value,
                     QString *error = nullptr);
bool readArrayField(const QJsonObject &object, const QString &key, const QString &path, QJsonArray &value,
                    QString *error = nullptr);

QJsonObject writeComponentPin(const ComponentPin &pin);
QJsonObject writeDatasheetReference(const DatasheetReference &datasheet);
QJsonObject writeFootprintPad(const FootprintPad &pad);
QJsonObject sizeToJson(const QSizeF &size);

} // namespace ComponentLibrary
