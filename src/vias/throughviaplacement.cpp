#include "throughviaplacement.h"

namespace ViaStack {

ThroughViaChange placeThroughVia(const QList<ProjectImage> &, const QList<ViaLinking::Link> &, const QString &,
                                 const QPointF &, double, double, double) {
    return ThroughViaChange();
}

} // namespace ViaStack
