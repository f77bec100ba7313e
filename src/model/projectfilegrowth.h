#pragma once

#include <QByteArray>
#include <QJsonObject>

// Two limits on how much a project file may grow when it is read and saved again. A file written by the
// program stays far inside both; a file that does not is refused with a message before anything is built.

// The objects and arrays of a JSON text, counted outside strings without parsing it. Parsed, each takes a few
// hundred bytes of memory whatever its size in the text: five megabytes of nested empty arrays would take
// hundreds of megabytes to parse.
qint64 countJsonContainers(const QByteArray &json);

// A file must spend at least this many bytes on each object or array on average, beyond the allowance. The
// program's own files spend about 190 (indented) or 75 (compact); a compact point {"x":1234,"y":567} 19.
constexpr qint64 kMinimumBytesPerJsonContainer = 10;
constexpr qint64 kJsonContainerAllowance = 4096;

// An estimate of the size of the document that the writer makes of the project read from `root`: every photo,
// layer, CAD object and point that reading keeps, each at the size the writer gives it when it holds nothing
// but defaults, and the layer, group and object ids that the VIA link index repeats (taken as if every linked
// VIA made a link of its own). Texts and numbers that a file carries are written about as long as they are
// read and are not counted, so for the program's own files the estimate stays below the size written.
//
// The file reader compares this with the size of the file: a file that lists far more records than its bytes
// can describe (a long array of empty objects) would become hundreds of times larger when saved.
qint64 estimateWrittenProjectBytes(const QJsonObject &root);
// The same for one element of "layers" (layer) or "images", and the sum of two estimates, which stops growing near
// the top of its range: estimateWrittenProjectBytes is the sum over the document's records.
qint64 estimateWrittenRecordBytes(const QJsonObject &record, bool layer);
qint64 addEstimates(qint64 a, qint64 b);

// The most that the estimate may exceed the file's own size by: this factor, plus the allowance, so that small
// hand-made files of a few records always pass. Compact JSON that the program wrote stays well below it.
constexpr qint64 kMaximumProjectGrowthFactor = 16;
constexpr qint64 kProjectGrowthAllowanceBytes = 1024 * 1024;
