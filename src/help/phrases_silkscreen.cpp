/*
 * Supplies the English and Russian wording for the silkscreen editor and the command that opens
 * it. The entries cover text entry and its limits, component outlines and bodies, trimming at
 * pads, the clearance to the mask openings, and the refusals about layer choice, locking and
 * alignment. A single function holds them in a static constant array and returns a view of it, so
 * the caller can read the pairs at any later time but must not expect a copy of its own.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the silkscreen subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> silkscreenPhrasePairs() {
    // Some entries are parts of a longer line, and their outer spaces matter in both halves.
    // "Silkscreen: %1 objects. " ends with a space so that another sentence can follow; " Bodies
    // added: %1; without size: %2." and " — near the mask" start with one. The mouse help quotes
    // the label "Text with mouse", which has its own pair further down, so renaming it means
    // changing four strings. Numbers inside the wording use a point in English and a comma in
    // Russian, as in 0.3 and 0,3. By the first entry's rule, a height of 1.5 mm allows a line of
    // at most 0.5 mm.
    static const PhrasePair pairs[] = {
        // Texts, the object list and its operations.
        {"Enter a text (up to 120 characters), a height from 0.3 mm and a line width of at most a third of the "
         "height.",
         "Введите текст (до 120 символов), высоту от 0,3 мм и толщину не более трети высоты."},
        {"Unsupported character: %1", "Не поддерживается символ: %1"},
        {"Outline %1", "Контур %1"},
        {"Body %1", "Корпус %1"},
        {" Bodies added: %1; without size: %2.", " Добавлено корпусов: %1; без размеров: %2."},
        {"Trimming unavailable: %1", "Обрезка недоступна: %1"},
        {"Could not obtain a safe clearance. Outlines were not changed.",
         "Не удалось получить безопасный зазор. Контуры не изменены."},
        {"Select a text in the picture or in the list.", "Выберите надпись на рисунке или в списке."},
        {"The text was not rebuilt (%1); its lines were moved unchanged.",
         "Надпись не перестроена (%1); её линии сдвинуты без изменений."},
        {"Mask opening check not loaded.", "Проверка окон маски не загружена."},
        // The editor dialog.
        {"Silkscreen %1 — text and component outlines", "Шелкография %1 — текст и контуры компонентов"},
        {"LMB — select and drag a text or an outline. Wheel — zoom. After «Text with mouse» pick a place on the "
         "board. RMB — cancel placing.",
         "ЛКМ — выбрать и перетащить надпись или контур. Колесо — масштаб. После «Надпись мышью» укажите место на "
         "плате. ПКМ — отменить установку."},
        {"Text:", "Надпись:"},
        {"Height:", "Высота:"},
        {"Line width:", "Толщина линии:"},
        {"Rotation:", "Поворот:"},
        {"Clearance to mask:", "Зазор до маски:"},
        {"Clearance from the ink edge to the mask opening. 0.15 mm is a starting value, not a manufacturer rule.",
         "Зазор от края краски до окна маски. 0,15 мм — стартовое значение, не правило изготовителя."},
        {"Text with mouse", "Надпись мышью"},
        {"Update selected text", "Обновить выбранную надпись"},
        {"Component outlines and designators", "Контуры и обозначения компонентов"},
        {"Trim outlines at pads", "Обрезать контуры у площадок"},
        {"Delete selected", "Удалить выбранное"},
        {"Undo step", "Отменить шаг"},
        {"Fit board", "Вписать плату"},
        {"Click the top-left corner of the text with the LMB.", "Укажите ЛКМ верхний левый угол надписи."},
        {"Placing cancelled. Select an object to move or a new text.",
         "Установка отменена. Выберите объект для перемещения или новую надпись."},
        {"Silkscreen: %1 objects. ", "Шелкография: %1 объектов. "},
        {"Clearance violations: %1. Move the red texts; outlines can be trimmed with the button. Ochre: mask "
         "openings, grey: copper.",
         "Нарушений зазора: %1. Красные надписи перенесите; контуры можно обрезать кнопкой. Охрой — окна маски, "
         "серым — медь."},
        {" — near the mask", " — у маски"},
        {"Clearance not checked: %1", "Зазор не проверен: %1"},
        // The command.
        {"Silkscreen", "Шелкография"},
        {"Select a TOP/BOTTOM copper layer or a silkscreen layer.",
         "Выберите медный слой TOP/BOTTOM или слой шелкографии."},
        {"Select a calibrated TOP or BOTTOM copper layer.", "Выберите откалиброванный медный слой TOP или BOTTOM."},
        {"Another or an additional silkscreen layer was found for this side. Keep one layer on the same Crop as the "
         "copper.",
         "Для этой стороны найден другой или дополнительный слой шелкографии. Оставьте один слой на том же Crop, что "
         "и медь."},
        {"Unlock the silkscreen layer first.", "Сначала разблокируйте слой шелкографии."},
        {"The existing silkscreen has a different alignment. Select its source copper layer.",
         "Существующая шелкография имеет другое совмещение. Выберите её исходный медный слой."},
        {"Silkscreen updated. Save the project and refresh the Gerber output.",
         "Шелкография обновлена. Сохраните проект и обновите Gerber."},
        {"Could not accept the silkscreen geometry.", "Не удалось принять геометрию шелкографии."},
        {"Collecting the solder-mask openings failed: %1", "Не удалось собрать окна маски: %1"},
    };
    // Static storage keeps the pairs alive after the function ends, which the returned span relies
    // on because it only points at them. Its length comes from the array itself, so adding or
    // removing an entry needs no other edit here.
    return pairs;
}

} // namespace Localization
