#pragma once

#include "cadproject.h"

#include <QByteArray>
#include <QString>

// The project file's text read a record at a time: the document is never held as one tree. Its head (every photo
// and layer record without its object lists, the lists of connections and VIA links left empty) is parsed first and
// checked; then each record is parsed whole, checked and read, and let go of before the next; the connections and
// VIA links are parsed one element at a time, for the check and again for reading. The verdict, the messages and the
// project are those of parsing the whole text, validating the document and reading it.
enum class ProjectTextRead {
    Read,     // *project holds the project
    Refused,  // *error says why, as the whole document's validation or the growth limit would
    NotPlain, // the text is not in the plain form the scan takes (see JsonText): parse it whole instead
};

// The text is the whole file: the growth limit is measured against its size.
ProjectTextRead readProjectText(const QByteArray &text, CADProject *project, QString *error);

// The growth limit of a file of that many bytes: the message when the project read from it would be written to at
// least writtenBytes, or an empty text.
QString projectGrowthProblem(qint64 fileBytes, qint64 writtenBytes);
