#pragma once

#include <QString>

// Identities and texts of the objects that the manufacturing builders derive from the project.
namespace Gerber {

// prefix + "_" + the first 20 lower-case hexadecimal digits of the SHA-256 of the UTF-8 bytes of the key alone.
// Primitives, apertures and drill holes are named this way, so the same project always gives the same ids.
QString stablePrimitiveId(const QString &prefix, const QString &key);

// kind + " '" + id + "'", an id that is blank after trimming shown as "<empty>" (others untrimmed):
// describeObject("TRACE", "trace_7") is "TRACE 'trace_7'".
QString describeObject(const QString &kind, const QString &objectId);

// A number stored as attribute or key text: fixed notation with 9 decimals ("0.250000000").
QString formatAttributeNumber(double value);

} // namespace Gerber
