#include "objectkindtext.h"

QString connectionObjectTypeText(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Trace:
        return QStringLiteral("TRACE");
    case ObjectKind::Pad:
        return QStringLiteral("PAD");
    case ObjectKind::Via:
        return QStringLiteral("VIA");
    case ObjectKind::CopperArea:
        return QStringLiteral("COPPER_AREA");
    case ObjectKind::ComponentPad:
        return QStringLiteral("COMPONENT_PAD");
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return QString();
    }
    return QString();
}

std::optional<ObjectKind> objectKindOfConnectionType(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    for (int k = 0; k < kObjectKindCount; ++k) {
        const auto kind = static_cast<ObjectKind>(k);
        if (connectionObjectTypeText(kind) == text)
            return kind;
    }
    return std::nullopt;
}
