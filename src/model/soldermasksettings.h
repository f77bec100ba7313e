#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

// How the derived solder-mask layers are made: opening growth, smallest mask web and VIA tenting.
class SolderMaskSettings {
public:
    enum ViaOpeningMode : qint32 {
        TENT_ALL = 0,      // every VIA covered by mask
        OPEN_ALL = 1,      // every VIA gets an opening
        OPEN_SELECTED = 2, // only the VIAs whose key is in openedViaLinkIds
    };

    double expansionMillimeters = 0.0;
    double minimumWebMillimeters = 0.1;
    ViaOpeningMode viaOpeningMode = TENT_ALL;
    // A linked VIA's link id, else the CAD layer id, U+001F and the VIA id. Kept whatever the mode.
    QSet<QString> openedViaLinkIds;

    bool operator==(const SolderMaskSettings &other) const;
    bool operator!=(const SolderMaskSettings &other) const { return !(*this == other); }

    bool validate(QString *error = nullptr) const;
    bool isDefault() const;

    static bool parseViaOpeningMode(const QString &text, ViaOpeningMode *mode);
    static QString viaOpeningModeText(ViaOpeningMode mode);

    QJsonObject toJson() const;
    // Replaces *settings only on success.
    static bool fromJson(const QJsonObject &object, SolderMaskSettings *settings, QString *error = nullptr);
};
