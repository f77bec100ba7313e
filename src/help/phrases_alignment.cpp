#include "phrasepairs.h"

namespace Localization {

// Texts shown by the alignment subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> alignmentPhrasePairs() {
    static constexpr PhrasePair pairs[] = {
        // Exact VIA alignment.
        {"Select an existing VIA on a CAD layer.", "Выберите существующую VIA на CAD-слое."},
        {"Exact VIA alignment requires a synchronized CAD layer.",
         "Для точного выравнивания VIA нужен синхронизированный CAD-слой."},
        {"For a new VIA link, select the source VIA on the MASTER layer.",
         "Для новой связи VIA выберите исходную VIA на MASTER-слое."},
        {"The through VIA already has a common centre. Use Move for the whole VIA or place a contact on INNER.",
         "Сквозная VIA уже имеет общий центр. Используйте Move для всей VIA или установку контакта на INNER."},
        {"The MASTER layer must have a valid physical calibration.",
         "MASTER-слой должен иметь действительную физическую калибровку."},
        {"Start exact VIA alignment first.", "Сначала начните точное выравнивание VIA."},
        {"Switch to another synchronized CAD layer and select its VIA.",
         "Перейдите на другой синхронизированный CAD-слой и выберите его VIA."},
        {"The source or target VIA no longer exists.", "Исходная или целевая VIA больше не существует."},
        {"The target VIA must be on another CAD layer in the same synchronization group.",
         "Целевая VIA должна находиться на другом CAD-слое той же группы синхронизации."},
        {"Unlock the target CAD layer first.", "Сначала разблокируйте целевой CAD-слой."},
        {"Cross-link warning: the selected target VIA belongs to another VIA link.",
         "Предупреждение о перекрёстной связи: выбранная целевая VIA принадлежит другой связи VIA."},
        {"Cross-link warning: this layer already contains a different VIA for the physical link.",
         "Предупреждение о перекрёстной связи: на этом слое уже есть другая VIA этой физической связи."},
        {"The selected target VIA no longer exists.", "Выбранная целевая VIA больше не существует."},
        {"Select the target VIA on another synchronized CAD layer.",
         "Выберите целевую VIA на другом синхронизированном CAD-слое."},
        {"Use Snap before accepting the VIA alignment.", "Перед принятием выравнивания VIA выполните привязку (Snap)."},
        {"The VIA alignment session is incomplete.", "Сеанс выравнивания VIA не завершён."},
        {"The accepted VIA link could not be added to the project.",
         "Принятую связь VIA не удалось добавить в проект."},
        {"The linked CAD layer \"%1\" is locked. Unlock it before accepting the VIA alignment.",
         "Связанный CAD-слой «%1» заблокирован. Разблокируйте его, прежде чем принимать выравнивание VIA."},
        // VIA projection and synchronization guides.
        {"Projected VIA result is not available.", "Результат проекции VIA недоступен."},
        {"The source VIA no longer exists.", "Исходная VIA больше не существует."},
        {"VIA projection is available only between CAD layers.", "Проекция VIA возможна только между CAD-слоями."},
        {"The CAD layers are not in the same synchronization group.",
         "CAD-слои не входят в одну группу синхронизации."},
        {"The target synchronization transform is not invertible.",
         "Преобразование синхронизации целевого слоя необратимо."},
        {"The projected VIA centre is invalid.", "Спроецированный центр VIA недействителен."},
        {"The source synchronization guide is invalid.", "Исходная направляющая синхронизации недействительна."},
        {"The layers are not in the same synchronization group.", "Слои не входят в одну группу синхронизации."},
        {"SNAPPED — canonical coordinate accepted", "ПРИВЯЗАНО — каноническая координата принята"},
        {"OFFSET %1 mm  (max %2 mm)", "СМЕЩЕНИЕ %1 мм  (макс. %2 мм)"},
        // Automatic Bottom VIA.
        {"Automatic Bottom VIA requires a synchronized MASTER VIA.",
         "Для автоматической Bottom VIA нужна синхронизированная MASTER VIA."},
        {"No synchronized Bottom Copper layer is available.", "Нет синхронизированного слоя Bottom Copper."},
        {"Automatic Bottom VIA requires exactly one Bottom Copper layer.",
         "Для автоматической Bottom VIA нужен ровно один слой Bottom Copper."},
        {"Bottom Copper is locked; the projected guide remains available.",
         "Слой Bottom Copper заблокирован; проекционная направляющая остаётся доступной."},
        {"Bottom Copper VIA is already linked.", "VIA на Bottom Copper уже связана."},
        {"Bottom Copper VIA created and linked automatically.",
         "VIA на Bottom Copper создана и связана автоматически."},
        {"Automatic Bottom VIA could not be linked.", "Автоматическую Bottom VIA не удалось связать."},
        // VIA search.
        {"Search: VIA number, ID, link, coordinates or comment",
         "Поиск: номер VIA, ID, связь, координаты или комментарий"},
        {"Paste", "Вставить"},
        {"Paste text from the clipboard (Ctrl+V)", "Вставить текст из буфера обмена (Ctrl+V)"},
        {"VIA %1 — (%2, %3) px [no link]", "VIA %1 — (%2, %3) px [без связи]"},
        {"VIAs found: %1 of %2.", "Найдено VIA: %1 из %2."},
        {"VIAs found: %1 of %2. Change the query or clear the search.",
         "Найдено VIA: %1 из %2. Измените запрос или очистите поиск."},
        {"There are no CAD VIAs on this layer. Place a VIA on the right hole first.",
         "На этом слое нет CAD VIA. Сначала установите VIA на нужном отверстии."},
        {"Select the text with the mouse or Ctrl+A; Ctrl+C copies it",
         "Выделите текст мышью или Ctrl+A; Ctrl+C — копировать"},
    };
    return pairs;
}

} // namespace Localization
