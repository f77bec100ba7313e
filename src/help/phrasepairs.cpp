#include "phrasepairs.h"

#include "applicationmenutranslator.h"
#include "uitextcatalog.h"

namespace Localization {

std::span<const PhrasePair> phrasePairs() {
    return {};
}

std::span<const PhraseTable> subsystemPhraseTables() {
    static constexpr PhraseTable tables[] = {
        appPhrasePairs,        modelPhrasePairs,         canvasPhrasePairs,  imagesPhrasePairs,
        alignmentPhrasePairs,  editingPhrasePairs,       copperPhrasePairs,  viasPhrasePairs,
        electricalPhrasePairs, manufacturingPhrasePairs, outlinePhrasePairs, silkscreenPhrasePairs,
        boardviewPhrasePairs,  libraryPhrasePairs,       helpPhrasePairs,
    };
    return tables;
}

int currentLanguage() {
    const ApplicationMenuTranslator *translator = installedTranslator();
    return translator && translator->language() == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
}

QString pick(const char *english, const char *russian) {
    return QString::fromUtf8(currentLanguage() == kLanguageRussian ? russian : english);
}

} // namespace Localization
