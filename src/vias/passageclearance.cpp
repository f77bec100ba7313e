#include "passageclearance.h"

namespace ViaStack {

QList<CopperShape> layerCopperGeometry(const QList<ProjectImage> &,
                                       const QList<ComponentLibrary::ComponentInstance> *) {
    return {};
}

QStringList checkPassageClearance(const QList<ProjectImage> &, const ThroughViaChange &, const QList<CopperShape> &) {
    return {};
}

} // namespace ViaStack
