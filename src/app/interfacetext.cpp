/*
 * Reads the current language on each call; strings already returned don't follow a later switch.
 */
#include "interfacetext.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"

QString interfaceText(const QString &text) {
    return Localization::translateText(text, Localization::currentLanguage());
}
