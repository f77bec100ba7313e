#pragma once

#include <QString>

namespace Help {

// Who to contact about this build. Set in the build configuration (VELMORA_MAKER_NAME, VELMORA_MAKER_EMAIL,
// VELMORA_MAKER_PHONE); empty by default, and then the About dialog shows no contact block.
struct MakerContact {
    QString name;
    QString email;
    QString phone;

    bool isConfigured() const { return !name.isEmpty() || !email.isEmpty(); }
};

MakerContact buildMakerContact();

// The program's version as the build configuration gives it ("0.1.0").
QString programVersion();

// The date and time of compilation as the compiler gives them: "Mmm dd yyyy" (day space-padded) and "hh:mm:ss".
QString buildDateText();
QString buildTimeText();

} // namespace Help
