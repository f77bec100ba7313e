#include "aboutinfo.h"

// The build configuration defines these for this file only, so that a change of the contact or the version
// recompiles nothing else.
#ifndef VELMORA_VERSION
#define VELMORA_VERSION ""
#endif
#ifndef VELMORA_MAKER_NAME
#define VELMORA_MAKER_NAME ""
#endif
#ifndef VELMORA_MAKER_EMAIL
#define VELMORA_MAKER_EMAIL ""
#endif
#ifndef VELMORA_MAKER_PHONE
#define VELMORA_MAKER_PHONE ""
#endif

namespace Help {

MakerContact buildMakerContact() {
    MakerContact contact;
    contact.name = QString::fromUtf8(VELMORA_MAKER_NAME).trimmed();
    contact.email = QString::fromUtf8(VELMORA_MAKER_EMAIL).trimmed();
    contact.phone = QString::fromUtf8(VELMORA_MAKER_PHONE).trimmed();
    return contact;
}

QString programVersion() {
    return QString::fromUtf8(VELMORA_VERSION);
}

QString buildDateText() {
    return QString::fromLatin1(__DATE__);
}

QString buildTimeText() {
    return QString::fromLatin1(__TIME__);
}

} // namespace Help
