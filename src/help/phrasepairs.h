#pragma once

#include <QString>

#include <span>

namespace Localization {

// One interface text in both languages, stored as UTF-8. A member may hold the placeholders %1 .. %9: such a
// pair matches every text of its shape, and the parts that stood for the placeholders are carried over into
// the other language unchanged ("Project saved:\n%1").
struct PhrasePair {
    const char *english;
    const char *russian;
};

// The translator's own phrase table, after the catalogue.
std::span<const PhrasePair> phrasePairs();

// The texts each part of the program shows, one table per subsystem, each in its own source file
// (phrases_<subsystem>.cpp). The translator searches them after phrasePairs(), in this order.
std::span<const PhrasePair> appPhrasePairs();
std::span<const PhrasePair> modelPhrasePairs();
std::span<const PhrasePair> canvasPhrasePairs();
std::span<const PhrasePair> imagesPhrasePairs();
std::span<const PhrasePair> alignmentPhrasePairs();
// The names of the layer stack roles, from the table of manufacturing layers.
std::span<const PhrasePair> layerRolePhrasePairs();
std::span<const PhrasePair> editingPhrasePairs();
std::span<const PhrasePair> copperPhrasePairs();
std::span<const PhrasePair> viasPhrasePairs();
std::span<const PhrasePair> electricalPhrasePairs();
std::span<const PhrasePair> manufacturingPhrasePairs();
std::span<const PhrasePair> outlinePhrasePairs();
std::span<const PhrasePair> silkscreenPhrasePairs();
std::span<const PhrasePair> boardviewPhrasePairs();
std::span<const PhrasePair> libraryPhrasePairs();
std::span<const PhrasePair> helpPhrasePairs();

using PhraseTable = std::span<const PhrasePair> (*)();

// Every subsystem table above, in search order.
std::span<const PhraseTable> subsystemPhraseTables();

// The language of the installed translator (English when none is installed): the language in which texts
// composed at run time are shown.
int currentLanguage();

// A fixed text of the program in the current language, for texts the program composes itself: the template
// is translated first and names are filled in afterwards, so that a name is never translated. A text of
// several lines that is not known whole is translated line by line. Without an installed translator the text
// is returned as written.
QString interfaceText(const QString &text);

// The member of a pair in the current language; for texts the program composes itself (a message with a
// path in it), where the translator cannot find the whole text.
QString pick(const char *english, const char *russian);

} // namespace Localization
