/*
 * Supplies the English-Russian wording for electrical findings, failed background work, resistor
 * pass-throughs, the circuit summary and the assignment of nets to footprint pins. The one
 * function does no lookup and fills in no values: it hands out a read-only view of a fixed table,
 * and the caller compares texts and replaces the numbered places. The table has static lifetime
 * and is not changed after it is set up, so repeated calls describe the same pairs and need no
 * order among themselves. Much of the data is patterns rather than finished sentences, so their
 * punctuation and spaces matter as much as their words.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the electrical subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> electricalPhrasePairs() {
    // The array must stay static, because the returned span only points at it; an automatic array
    // would be gone when the caller reads it. Keep the same numbered places on both sides of a
    // pair, though they may move within the sentence: with %1 = 3, "Ambiguous contact: %1 copper
    // objects" becomes "Неоднозначный контакт: медных объектов — 3". Spaces at the edges belong to
    // the text. "Ambiguous: " ends with one because a value follows it, and " | through %1: %2"
    // starts with one because it continues a line: R5 and GND give " | through R5: GND" and " |
    // через R5: GND".
    static const PhrasePair pairs[] = {
        // Findings of the electrical audit, shown as markers.
        {"Dangling TRACE start", "Свободное начало дорожки"},
        {"Dangling TRACE end", "Свободный конец дорожки"},
        {"Ambiguous contact: %1 copper objects", "Неоднозначный контакт: медных объектов — %1"},
        {"Unconnected PAD", "Неподключённая PAD"},
        {"Unconnected VIA", "Неподключённая VIA"},
        {"Copper area has no electrical contact", "У области меди нет электрического контакта"},
        {"Copper area joins %1 independent branches", "Область меди объединяет независимые ветви: %1"},
        {"Possible unjoined TRACE crossing", "Возможное пересечение дорожек без соединения"},
        {"Unconnected footprint PAD", "Неподключённая PAD посадочного места"},
        // Failures of the background work.
        {"Connectivity rebuild failed", "Не удалось пересчитать связи"},
        {"Electrical audit failed", "Не удалось проверить электрические цепи"},
        {"Background connection check failed: %1", "Фоновая проверка соединений не удалась: %1"},
        // Pass-through resistors and the commutation of a footprint.
        {"Resistor · DC", "Резистор · DC"},
        {"Capacitor — in development", "Конденсатор — в разработке"},
        {"Diode — in development", "Диод — в разработке"},
        {"Transistor / MOSFET — in development", "Транзистор / MOSFET — в разработке"},
        {"Switch — in development", "Переключатель — в разработке"},
        {"The selected footprint was not found.", "Выбранный футпринт не найден."},
        {"This kind of commutation is not supported yet.", "Этот тип коммутации пока не поддерживается."},
        {"A resistor pass-through needs two different pins.", "Для резисторного перехода нужны две разные ножки."},
        {"The pin no longer exists: %1", "Ножка больше не существует: %1"},
        {"Net name: at most 80 characters.", "Имя цепи: не более 80 символов."},
        {"The net name holds control characters.", "Имя цепи содержит управляющие символы."},
        {"A resistor pass-through needs two different pins of the selected footprint.",
         "Для резисторного перехода нужны две разные ножки выбранного футпринта."},
        // Summaries of the electrical menu.
        {"Electrical connections", "Электрические соединения"},
        {"Electrical circuit check", "Проверка электрических цепей"},
        {"Synchronized CAD layers: %1.", "Синхронизированных CAD-слоёв: %1."},
        {"Common VIAs: %1.", "Общих VIA: %1."},
        {"TRACE ↔ VIA connections: %1.", "Соединений TRACE ↔ VIA: %1."},
        {"TRACE ↔ PAD connections: %1.", "Соединений TRACE ↔ PAD: %1."},
        {"TRACE ↔ footprint PAD connections: %1.", "Соединений TRACE ↔ PAD посадочного места: %1."},
        {"TRACE ↔ TRACE connections: %1.", "Соединений TRACE ↔ TRACE: %1."},
        {"TRACE ↔ copper area connections: %1.", "Соединений TRACE ↔ область меди: %1."},
        {"PAD ↔ copper area connections: %1.", "Соединений PAD ↔ область меди: %1."},
        {"VIA ↔ copper area connections: %1.", "Соединений VIA ↔ область меди: %1."},
        {"Electrical networks in total: %1.", "Всего электрических сетей: %1."},
        {"Connections were not computed: %1", "Связи не вычислены: %1"},
        {"Attention: %1 trace parts touch several copper objects. Check these overlaps visually.",
         "Внимание: %1 участков дорожек касаются нескольких медных объектов. Проверьте эти перекрытия визуально."},
        {"Finished traces: %1.", "Завершённых дорожек: %1."},
        {"Trace ends: %1.", "Концов дорожек: %1."},
        {"Unconnected ends: %1.", "Неподключённых концов: %1."},
        {"Unconnected PADs: %1.", "Неподключённых PAD: %1."},
        {"Unconnected footprint PADs: %1.", "Неподключённых PAD посадочных мест: %1."},
        {"Unconnected VIAs: %1.", "Неподключённых VIA: %1."},
        {"Unconnected copper areas: %1.", "Неподключённых областей меди: %1."},
        {"Ambiguous contacts: %1.", "Неоднозначных контактов: %1."},
        {"Possible short circuits: %1.", "Возможных коротких замыканий: %1."},
        {"Possible crossings without a connection: %1.", "Возможных пересечений без соединения: %1."},
        {"Red — a break or an unconnected object.", "Красный — разрыв или неподключённый объект."},
        {"Yellow ! — an ambiguous contact.", "Жёлтый ! — неоднозначный контакт."},
        {"Pink SHORT? — a copper area joins independent branches.",
         "Розовый SHORT? — область меди объединяет независимые ветви."},
        {"Crossings are a warning: check them visually and join the traces explicitly where needed.",
         "Пересечения являются предупреждением: проверьте их визуально и соедините дорожки явно при необходимости."},
        // The net of a footprint pin.
        {"No net set", "Цепь не установлена"},
        {"Ambiguous: ", "Неоднозначно: "},
        {" | through %1: %2", " | через %1: %2"},
        // Pin net and commutation assignment.
        {"Via commutation — %1", "Через коммутацию — %1"},
        {"A pin's assignment applies to its direct copper net. A net name is not carried through the component. An "
         "empty assignment means: determined by the connections with copper and VIAs.",
         "Назначение ножки действует на её прямую медную цепь. Через компонент имя цепи не переносится. Пустое "
         "назначение — определять по связям с медью и VIA."},
        {"Commutation: by component type / no manual assignment",
         "Коммутация: по типу компонента / без ручного назначения"},
        {"Resistor: DC view between two pins", "Резистор: просмотр DC между двумя ножками"},
        {"Pin / PAD", "Ножка / PAD"},
        {"Assign net", "Назначить цепь"},
        {"Now by connections", "Сейчас по связям"},
        {"By connections", "По связям"},
        {"Not assigned", "Не назначено"},
        {"Pin and commutation assignment applied. Save the project.",
         "Назначение ножек и коммутации применено. Сохраните проект."},
        {"First select a footprint pin in CAD or a footprint on the “Clean PCB” tab.",
         "Сначала выберите ножку футпринта в CAD или футпринт на «Чистой PCB»."},
        {"Layer “%1” is locked: the footprint assignment was not changed.",
         "Слой «%1» заблокирован: назначение футпринта не изменено."},
        {"The footprint is explicitly assigned as a resistor for the net view. Save the project.",
         "Футпринт явно назначен резистором для просмотра цепи. Сохраните проект."},
        {"The resistor assignment is cleared. Save the project.", "Назначение резистора снято. Сохраните проект."},
    };
    // The array converts to a span that takes its length from the initialiser, so a new pair is
    // counted without a separate number to update. The pairs themselves are not copied, and the
    // caller must not free or change them. Long texts above are split into adjacent literals,
    // which the compiler joins with nothing in between. The space at the end of a piece is
    // therefore needed: "An " followed by "empty assignment" reads "An empty assignment", and
    // without that space the joined English would be "Anempty" and no longer equal the text shown
    // to the user.
    return pairs;
}

} // namespace Localization
