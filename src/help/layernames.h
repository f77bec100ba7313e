#pragma once

#include <QString>

namespace Localization {

// The names the program gives the layers it makes: "Working copy — TOP / WITH_COMPONENTS" (Russian "Рабочая копия
// — ..."), "Crop — " and the name of the layer it was cut from, "CAD — " and a layer role ("CAD — Top Copper",
// "CAD — Верхняя медь"), "Board Outline", and "Working layer" for a layer without a name. A name is made in the
// interface language of the moment; shown, it follows the interface language of the moment, so that a project made in
// one language reads in the other. Any other name is the user's and comes back as written.
QString layerNameText(const QString &name, int language);

// The same in the current interface language; as written while no translator is installed.
QString layerNameText(const QString &name);

// What a photo shows, from its stored content code ("WITH_COMPONENTS", "WITHOUT_COMPONENTS"): "with components",
// "without components" (Russian "с компонентами", "без компонентов"); any other code comes back as written. The
// working-copy names above show their content this way.
QString photoContentText(const QString &code, int language);
QString photoContentText(const QString &code);

} // namespace Localization
