#pragma once

#include <QString>

// A fixed text of the program in the interface language, for texts the program composes itself (a status
// message with a name in it): the template is translated first and the names filled in afterwards, so that a
// name is never translated.
QString interfaceText(const QString &text);
