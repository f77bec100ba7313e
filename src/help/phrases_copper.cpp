/*
 * Holds the wording for layer contact checks, copper rules, GND planes, voids and separations, the
 * contacts dialog and the warnings that follow a refill. Messages and dialog labels share one
 * table, and the function returns it whole, without filtering by layer, language or severity.
 * Several Russian entries deliberately contain the English wording after a slash, so the Russian
 * half of a row cannot be assumed to be purely Russian. The limits and behaviour quoted in the
 * sentences are plain text here: nothing in this code enforces them, and they have to be kept in
 * step with the code that does.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the copper subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table. Fill texts that the engine writes in both languages at once
// ("Нет контакта с заливкой / No geometric contact: ") stay as they are in Russian; in English their English part
// shows.
std::span<const PhrasePair> copperPhrasePairs() {
    // GND rows spend %1 and %2 on the bracketed prefix, so their own values start at %3. The
    // outline limit shows the shift: the general row has the limit in %1 and the text after the
    // colon in %2, while the GND row has them in %3 and %4. Copying a sentence between the groups
    // means renumbering it. "Area ", "Trace ", "Pad ", "Missing: " and " — pad " are fragments
    // whose edge blanks separate them from what is joined on. The help texts quote “Connect” and
    // “Apply”, so renaming a button means changing those quotations in both languages as well.
    static const PhrasePair pairs[] = {
        // Contacts of a layer.
        {"Physical VIA is missing a layer recipe: %1", "У физической VIA нет рецепта для слоя: %1"},
        {"Missing physical VIA or alignment: %1", "Физическая VIA или совмещение слоёв отсутствует: %1"},
        {"Invalid physical VIA: %1", "Недопустимая физическая VIA: %1"},
        {"VIA on another layer requires a physical layer recipe: %1",
         "VIA на другом слое требует рецепта физического слоя: %1"},
        {"Through-hole footprint padstack requires review: %1",
         "Площадки посадочного места со сквозным отверстием требуют проверки: %1"},
        // Explicit copper rules.
        {"Copper rules require a calibrated copper layer.", "Правила меди требуют откалиброванного медного слоя."},
        {"Invalid copper net name.", "Недопустимое имя цепи меди."},
        {"Invalid copper clearance.", "Недопустимый зазор меди."},
        {"Invalid copper calibration.", "Недопустимая калибровка меди."},
        {"Conflicting confirmed copper nets: %1 / %2", "Конфликт подтверждённых цепей меди: %1 / %2"},
        {"Copper clearances erase the area: %1", "Зазоры меди стирают область: %1"},
        {"Copper area is split into disconnected islands: %1", "Медная область распалась на несвязанные острова: %1"},
        {"Copper area outline has more than %1 vertices: %2", "Контур медной области содержит больше %1 вершин: %2"},
        // Legacy GND planes.
        {"GND [%1 / %2]: Legacy/unlinked VIA has no layer contact recipe: %3",
         "GND [%1 / %2]: У устаревшей или несвязанной VIA нет рецепта контакта со слоем: %3"},
        {"GND [%1 / %2]: A calibrated, synchronized INNER copper layer is required.",
         "GND [%1 / %2]: Нужен откалиброванный синхронизированный внутренний (INNER) медный слой."},
        {"GND [%1 / %2]: Passage clearance must be between 0.05 and 10 mm.",
         "GND [%1 / %2]: Зазор прохода должен быть от 0,05 до 10 мм."},
        {"GND [%1 / %2]: Invalid layer alignment.", "GND [%1 / %2]: Недопустимое совмещение слоя."},
        {"GND [%1 / %2]: A through VIA is missing this layer: %3", "GND [%1 / %2]: В сквозной VIA нет этого слоя: %3"},
        {"GND [%1 / %2]: Invalid physical VIA/drill: %3",
         "GND [%1 / %2]: Недопустимая физическая VIA или сверловка: %3"},
        {"GND [%1 / %2]: Convert this legacy GND area to explicit copper rules before using named/isolated VIA "
         "contacts: %3",
         "GND [%1 / %2]: Переведите эту устаревшую область GND на явные правила меди, прежде чем использовать "
         "именованные или изолированные контакты VIA: %3"},
        {"GND [%1 / %2]: Invalid passage clearance: %3", "GND [%1 / %2]: Недопустимый зазор прохода: %3"},
        {"GND [%1 / %2]: VIA has no explicit Contact in its through stack: %3",
         "GND [%1 / %2]: В стеке сквозной VIA нет явного контакта: %3"},
        {"GND [%1 / %2]: Contact VIA overlaps a passage antipad: %3",
         "GND [%1 / %2]: Контактная VIA перекрывает антиплощадку прохода: %3"},
        {"GND [%1 / %2]: A track overlaps this plane; named-net routing is not supported here yet: %3",
         "GND [%1 / %2]: Трасса перекрывает этот полигон; трассировка именованных цепей здесь пока не "
         "поддерживается: %3"},
        {"GND [%1 / %2]: Move standalone pads off this INNER ground-plane layer before enabling it.",
         "GND [%1 / %2]: Уберите отдельные площадки с этого внутреннего слоя земли, прежде чем включать его."},
        {"GND [%1 / %2]: Footprints on an INNER ground-plane layer are not supported yet.",
         "GND [%1 / %2]: Посадочные места на внутреннем слое земли пока не поддерживаются."},
        {"GND [%1 / %2]: Through-hole footprint padstacks are not supported by GND fill yet: %3",
         "GND [%1 / %2]: Заливка GND пока не поддерживает площадки со сквозными отверстиями: %3"},
        {"GND [%1 / %2]: Overlapping copper areas must be resolved first: %3",
         "GND [%1 / %2]: Сначала устраните перекрытие медных областей: %3"},
        {"GND [%1 / %2]: The antipads split or erase the GND area. Adjust the boundary or clearances.",
         "GND [%1 / %2]: Антиплощадки разделяют или стирают область GND. Измените границу или зазоры."},
        {"GND [%1 / %2]: Copper area outline has more than %3 vertices: %4",
         "GND [%1 / %2]: Контур медной области содержит больше %3 вершин: %4"},
        // Copper voids and separation.
        {"Copper void: invalid geometry/layer: %1 / %2", "Недопустимая геометрия пустой площади или слой: %1 / %2"},
        {"Invalid copper separation geometry: %1", "Недопустимая геометрия разрыва: %1"},
        {"Copper separation needs a manual area without plane contact rules: %1",
         "Для разрыва нужна ручная медная область без правил контактов: %1"},
        {"Copper separation cannot resolve islands: %1", "Не удалось разделить медные части: %1"},
        {"Copper separation produces an invalid island: %1", "После разрыва получена недопустимая часть меди: %1"},
        // Fill messages written in both languages at once.
        {"Missing contact: %1", "Объект контакта отсутствует / Missing contact: %1"},
        {"No geometric contact: %1", "Нет контакта с заливкой / No geometric contact: %1"},
        {"No area contact: %1", "Нет контакта между областями / No area contact: %1"},
        {"Point-only area contact: %1", "Касание в точке, нет медной перемычки / Point-only area contact: %1"},
        // Failures of the fill itself.
        {"Copper fill failed: %1", "Заливка меди не удалась: %1"},
        {"Copper refill failed: %1", "Перезаливка меди не удалась: %1"},
        {"Copper refill failed.", "Перезаливка меди не удалась."},
        // Copper void editor.
        {"Copper void — no copper / %1", "Пустая площадь — без меди / %1"},
        {"Select / move", "Выбрать / двигать"},
        {"Circle / diameter", "Круг / диаметр"},
        {"Rectangle", "Прямоугольник"},
        {"Polygon", "Многоугольник"},
        {"Copper separation", "Разделительная дорожка"},
        {"Shovel: click the separation path, set its width below, press Enter. Circle: centre and radius. Rectangle: "
         "diagonal. Polygon: vertices then Enter. Right click/Esc cancels. Wheel zooms.",
         "Лопатка: укажите путь разрыва точками, ширину задайте ниже; Enter завершает. Круг: центр → радиус. "
         "Прямоугольник: диагональ. Многоугольник: точки → Enter. ПКМ/Esc — отмена. Колесо — масштаб."},
        {"Diameter", "Диаметр"},
        {"Width", "Ширина"},
        {"Height", "Высота"},
        {"Resize selected", "Применить размеры выбранной"},
        {"Close polygon", "Замкнуть многоугольник"},
        {"Finish separation", "Завершить разрыв"},
        {"Paste copy", "Вставить копию"},
        {"Undo step", "Отменить шаг"},
        {"Fit layer", "Вписать слой"},
        {"The shovel cuts only the selected layer's copper pour. Separated parts become independent areas. TRACE, PAD "
         "and VIA are not cut. Removing the stroke does not rejoin areas.",
         "Лопатка вырезает медную заливку только выбранного слоя. Разделённые части становятся отдельными областями. "
         "Дорожки TRACE, PAD и VIA не разрезаются. Удаление полосы не склеивает области обратно."},
        {"Voids remove only this layer's copper pour, not board material. Tracks and contacts must not intersect "
         "voids.",
         "Пустая площадь убирает только заливку выбранного слоя. Плата не прорезается. Пересечения с дорожками и "
         "контактами запрещены."},
        {"Cannot apply: %1", "Не принято: %1"},
        {"Finish the shape or cancel it with Esc.", "Завершите фигуру или отмените её клавишей Esc."},
        {"Checking the voids…", "Проверка пустых площадей…"},
        {"Choose at least two separation points or three polygon vertices.",
         "Укажите минимум две точки разрыва или три вершины многоугольника."},
        {"Invalid shape: check vertices and intersections.", "Недопустимая фигура: проверьте точки и пересечения."},
        {"Segment: %1 mm", "Сегмент: %1 мм"},
        {"Circle", "Круг"},
        {"Separation", "Разрыв"},
        {"%1 %2 — %3 × %4 mm", "%1 %2 — %3 × %4 мм"},
        {"Ø %1 mm", "Ø %1 мм"},
        {"%1 × %2 mm", "%1 × %2 мм"},
        // Copper area contacts dialog.
        {"Copper contacts", "Медная область — контакты и зазоры / Copper contacts"},
        {"Choose a track, a pad or another copper area, then “Connect”. GND need not be assigned.\nAuto follows the "
         "confirmed net; an unknown net keeps its clearance. Passage mode and forced VIA isolation take precedence.",
         "Выберите трассу, площадку или другую медную область, затем «Соединить». GND назначать не требуется.\nАвто — "
         "по подтверждённой цепи; неизвестная цепь сохраняет зазор. Режим прохода и принудительная изоляция VIA имеют "
         "приоритет."},
        {"Auto refill", "Автоматически пересчитывать заливку / Auto refill"},
        {"Auto net:", "Цепь для режима Авто / Auto net:"},
        {"Optional", "Необязательно / Optional"},
        {"Clearance:", "Зазор / Clearance:"},
        {"Search: reference, pad number or ID", "Поиск: обозначение, номер площадки или ID / Search"},
        {"Object", "Объект"},
        {"X; Y, mm", "X; Y, мм"},
        {"Contact", "Контакт"},
        {"Restriction", "Ограничение"},
        {"Auto", "Авто"},
        {"Connect", "Соединить"},
        {"Isolate", "Изолировать"},
        {"Passage", "Проход / Passage"},
        {"VIA isolation", "Изоляция VIA"},
        {"Different nets", "Разные цепи"},
        {"Needs copper contact", "Нужно касание меди"},
        {"No object", "Нет объекта"},
        {"Area ", "Медная область / Area "},
        {"Missing: ", "Отсутствует / Missing: "},
        {"Trace ", "Трасса / Trace "},
        {"Pad ", "Площадка / Pad "},
        {" — pad ", " — площадка / pad "},
        {"Remove missing links (%1)", "Убрать отсутствующие связи (%1)"},
        {"Only removes outdated rules. Copper and existing objects are not deleted. Changes are saved after “Apply”.",
         "Только убирает устаревшие правила. Медь и существующие объекты не удаляются. Изменения сохраняются после "
         "«Применить»."},
        {"Focus selection", "Показать выбранное / Focus"},
        {"Fit area", "Вся область / Fit"},
        {"Ctrl selects several objects. A click on the geometry selects its row; the wheel zooms.\n“Apply” refills the "
         "area now. Turning automatic refill off does not remove the VIA protection; after changes the fill is marked "
         "stale. It is refilled before Gerber.",
         "Ctrl — выбрать несколько объектов. Клик на геометрии выбирает строку; колесо — масштаб.\n«Применить» "
         "пересчитывает область сейчас. Выключенный автопересчёт не убирает защиту VIA; после изменений заливка будет "
         "помечена устаревшей. Перед Gerber она пересчитывается."},
        {"Apply and refill", "Применить и пересчитать / Apply"},
        // Warnings after copper area rules were applied.
        {"Settings saved, but the fill check found problems.",
         "Настройки сохранены, но проверка заливки выявила проблемы."},
        {"Settings saved, but the fill was not computed.", "Настройки сохранены, но заливка не рассчитана."},
        {"VIA %1 on layer %2 has no confirmed passage setting through the inner layers.\nCheck the board design: every "
         "INNER layer needs a contact or a passage without contact. This is not determined automatically.",
         "VIA %1 на слое %2 не имеет подтверждённой настройки перехода через внутренние слои.\nПроверьте конструкцию "
         "платы: на каждом INNER нужен контакт или проход без контакта. Автоматически это не определяется."},
        {"Copper area — check", "Медная область — проверка"},
        {"Copper area", "Медная область"},
        {"Show VIA", "Показать VIA"},
        {"Could not open VIA %1 on layer %2.", "Не удалось открыть VIA %1 на слое %2."},
    };
    // This array is const rather than constexpr, so the language does not demand that its rows be
    // constant expressions. If they are not, the array is built when control first passes its
    // declaration, and C++ makes other threads that arrive meanwhile wait until that is done;
    // later calls skip the step and return the same rows. Either way the table is complete before
    // this line runs. A pointer or span kept from an earlier call still refers to the same
    // elements, so callers need not fetch the view again.
    return pairs;
}

} // namespace Localization
