#include "shownlayernames.h"

#include "applicationmenutranslator.h"
#include "layernames.h"
#include "phrasepairs.h"

#include <QHash>

QString shownLayerName(const QString &name) {
    // Without a translator names stay as they were made (as layerNameText leaves them).
    if (!Localization::installedTranslator())
        return name;
    const int language = Localization::currentLanguage();
    // The shown form depends on the name and the language alone; a project has a few dozen layer names.
    static QHash<int, QHash<QString, QString>> shown;
    constexpr qsizetype kMostNames = 1024;
    QHash<QString, QString> &names = shown[language];
    if (const auto it = names.constFind(name); it != names.cend())
        return it.value();
    if (names.size() >= kMostNames)
        names.clear();
    const QString text = Localization::layerNameText(name, language);
    names.insert(name, text);
    return text;
}
