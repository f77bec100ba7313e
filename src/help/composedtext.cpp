/*
 * Recognises texts assembled at run time from fixed phrases and a variable part, and rebuilds them
 * in the wanted language. Matchers are tried one after another; the first that fits writes the
 * result and ends the search, while one that does not fit leaves the result untouched. They accept
 * the Russian and the English form alike, so a text already in the wanted language also matches.
 * Numbers and names are copied as they stand, whereas parts that are interface texts go through
 * translateText.
 */
#include "composedtext.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"

namespace Localization {

namespace {

QString member(const PhrasePair &pair, int language) {
    // A language code other than Russian gives the English form.
    return QString::fromUtf8(language == kLanguageRussian ? pair.russian : pair.english);
}

constexpr PhrasePair kActualSize{"Actual size: ", "Фактический габарит: "};
constexpr PhrasePair kMillimetres{" mm", " мм"};
constexpr PhrasePair kVertex{"Vertex ", "Вершина "};
constexpr PhrasePair kOf{" of ", " из "};
constexpr PhrasePair kDimension{"Dimension ", "Размер "};
constexpr PhrasePair kSelectedObjects{"Selected objects: ", "Выбрано объектов: "};

// The rest after the prefix is copied as it stands (a number, a layer index, a rule set's name).
constexpr PhrasePair kPlainPrefixes[] = {
    {"Inner Copper ", "Внутренняя медь "},
    {"Outer contour ", "Внешний контур "},
    {"Inner cutout ", "Внутренний вырез "},
    {"Point / corner # ", "Точка / угол № "},
    {"Vertex ", "Вершина "},
    {"Manufacturer rules: ", "Правила изготовителя: "},
};

// The front before the suffix is an interface text of its own (a designator stays as it is).
constexpr PhrasePair kTranslatedSuffixes[] = {
    {" — component placement", " — размещение компонента"},
    {" — footprint placement", " — размещение посадочного места"},
    {" properties on right", " — свойства справа"},
    {" placement", " — размещение"},
};

// The rest after the verb is an interface text of its own ("component", "Trace").
constexpr PhrasePair kTranslatedPrefixes[] = {
    {"Move ", "Переместить "}, {"Delete ", "Удалить "},  {"Flip ", "Отразить "},
    {"Accept ", "Принять "},   {"Cancel ", "Отменить "},
};

bool actualSize(const QString &text, int language, QString *result) {
    for (const QString &prefix : {QString::fromUtf8(kActualSize.russian), QString::fromUtf8(kActualSize.english)}) {
        if (!text.startsWith(prefix)) {
            continue;
        }
        QString rest = text.mid(prefix.size());
        // The unit may be in either language or missing. The target unit is appended below in any
        // case, so an old one must go first: "Actual size: 40 mm" leaves "40" and becomes
        // "Фактический габарит: 40 мм".
        if (rest.endsWith(QString::fromUtf8(kMillimetres.russian)) ||
            rest.endsWith(QString::fromUtf8(kMillimetres.english))) {
            // Both unit strings are three characters long, counting the space, so one chop serves
            // both.
            rest.chop(3);
        }
        *result = member(kActualSize, language) + rest + member(kMillimetres, language);
        return true;
    }
    return false;
}

bool vertexCount(const QString &text, int language, QString *result) {
    for (const QString &prefix : {QString::fromUtf8(kVertex.russian), QString::fromUtf8(kVertex.english)}) {
        if (!text.startsWith(prefix)) {
            continue;
        }
        const QString rest = text.mid(prefix.size());
        const QString russianOf = QString::fromUtf8(kOf.russian);
        const QString separator = rest.contains(russianOf) ? russianOf : QString::fromUtf8(kOf.english);
        const qsizetype at = rest.indexOf(separator);
        // Without a separator this is a single vertex such as "Vertex 3", which plainPrefix picks
        // up afterwards.
        if (at < 0) {
            return false;
        }
        *result = member(kVertex, language) + rest.left(at) + member(kOf, language) + rest.mid(at + separator.size());
        return true;
    }
    return false;
}

bool plainPrefix(const QString &text, int language, QString *result) {
    for (const PhrasePair &pair : kPlainPrefixes) {
        for (const char *source : {pair.english, pair.russian}) {
            const QString prefix = QString::fromUtf8(source);
            // The text must be longer than the prefix; a bare prefix has nothing to carry over and
            // stays unmatched.
            if (text.startsWith(prefix) && text.size() > prefix.size()) {
                *result = member(pair, language) + text.mid(prefix.size());
                return true;
            }
        }
    }
    return false;
}

bool dimension(const QString &text, int language, QString *result) {
    for (const char *source : {kDimension.russian, kDimension.english}) {
        const QString prefix = QString::fromUtf8(source);
        // Compares pointers, not characters: source was taken from kDimension itself, so its
        // address tells which language is being tried, and the unit has to match in that same
        // language.
        const QString unit =
            QString::fromUtf8(source == kDimension.russian ? kMillimetres.russian : kMillimetres.english);
        if (text.startsWith(prefix) && text.endsWith(unit)) {
            // The space ending the prefix can be the same one that opens the unit. "Dimension mm"
            // has 12 characters against 10 + 3, which gives -1, and mid takes a negative length as
            // "up to the end"; the clamp yields an empty middle instead.
            const qsizetype length = qMax<qsizetype>(0, text.size() - prefix.size() - unit.size());
            *result = member(kDimension, language) + text.mid(prefix.size(), length) + member(kMillimetres, language);
            return true;
        }
    }
    return false;
}

bool selectionCount(const QString &text, int language, QString *result) {
    for (const char *source : {kSelectedObjects.russian, kSelectedObjects.english}) {
        const QString prefix = QString::fromUtf8(source);
        if (text.startsWith(prefix)) {
            *result = member(kSelectedObjects, language) + text.mid(prefix.size());
            return true;
        }
    }
    return false;
}

bool translatedSuffix(const QString &text, int language, QString *result) {
    for (const PhrasePair &pair : kTranslatedSuffixes) {
        for (const char *source : {pair.english, pair.russian}) {
            const QString suffix = QString::fromUtf8(source);
            // Table order matters here: "R12 — component placement" also ends with " placement",
            // so the longer suffixes must stand before the short one, or the front would be cut as
            // "R12 — component".
            if (text.endsWith(suffix)) {
                *result = translateText(text.left(text.size() - suffix.size()), language) + member(pair, language);
                return true;
            }
        }
    }
    return false;
}

bool translatedPrefix(const QString &text, int language, QString *result) {
    for (const PhrasePair &pair : kTranslatedPrefixes) {
        for (const char *source : {pair.english, pair.russian}) {
            const QString prefix = QString::fromUtf8(source);
            if (text.startsWith(prefix) && text.size() > prefix.size()) {
                *result = member(pair, language) + translateText(text.mid(prefix.size()), language);
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool translateComposedText(const QString &text, int language, QString *result) {
    // vertexCount must run before plainPrefix, which also knows "Vertex " and would copy " of 12"
    // over untranslated. result has to point to a string, since a match writes through it.
    return actualSize(text, language, result) || vertexCount(text, language, result) ||
           plainPrefix(text, language, result) || dimension(text, language, result) ||
           selectionCount(text, language, result) || translatedSuffix(text, language, result) ||
           translatedPrefix(text, language, result);
}

} // namespace Localization
