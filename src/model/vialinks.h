#pragma once

#include "projectimage.h"
#include "vialink.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Rules, JSON form and index of VIA links and through-VIA stacks. Every check reports the first failing rule
// into an optional error text that it clears first, and leaves its output untouched on failure.

// The default stack over the given CAD copper layers, TOP first and BOTTOM last: contacts on both ends,
// passages between. Empty on failure.
std::optional<ThroughViaStack> buildThroughViaStack(const QStringList &layerIds, double finishedDrillMm,
                                                    double topCopperDiameterMm, double bottomCopperDiameterMm,
                                                    QString *error = nullptr);

// Sets the mode and copper of one layer of the stack; the stack is changed only when the result validates.
bool setThroughViaStackContact(ThroughViaStack *stack, const QString &layerId, qint32 mode, double copperDiameterMm,
                               double finishedDrillMm, QString *error = nullptr);

// The stack's own rules, given the owning link's finished drill; nothing about the project.
bool validateViaStack(const ThroughViaStack &stack, double finishedDrillMm, QString *error = nullptr);

// The "through_stack" object of a link.
bool readViaStack(const QJsonObject &object, double finishedDrillMm, ThroughViaStack *stack, QString *error = nullptr);
QJsonObject writeViaStack(const ThroughViaStack &stack);

// One element of "via_links".
bool readViaLink(const QJsonObject &object, ViaLinking::Link *link, QString *error = nullptr);
QJsonObject writeViaLink(const ViaLinking::Link &link);

// Whether group + U+001F + id of a link key equals that of the other, without making either text.
bool sameLinkKey(QStringView group, QStringView id, QStringView otherGroup, QStringView otherId);

// The links that the VIAs of the synchronized CAD layers form, keeping MASTER, board centre and drill of the
// given links of the same key, preceded by every given through VIA unchanged. Never fails.
QList<ViaLinking::Link> rebuildViaLinkIndex(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links);
