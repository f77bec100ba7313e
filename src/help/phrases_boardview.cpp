/*
 * Supplies the English and Russian wording for copper fill advice, the clean PCB view, net display
 * from footprint pins and the checks on the Board Outline CAD layer. The one function only hands
 * out a read-only view of a fixed table: it takes no language, searches nothing and leaves the
 * insertion of numbers and names to whoever uses the text. The table holds no changing state, so
 * calls need no particular order and no preparation. The canvas, copper and editing functions have
 * the same signature form and return type, and each of them owns a separate table.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the boardview subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> boardviewPhrasePairs() {
    // Both strings of a row must carry the same numbered markers, or a value put into one language
    // has no place in the other. With 2 errors and 1 warning the diagnostic row begins "Diagnostic
    // view: errors: 2, warnings: 1." and %3 leaves room for a closing text. Spaces count: "What to
    // do" and "What to do: " are different strings, and " · through %1: %2" starts with a blank so
    // it can follow other text. The compiler joins neighbouring literals, so the blank before a
    // piece's closing quote keeps two words apart.
    static constexpr PhrasePair pairs[] = {
        // What to do about a copper fill message, and the lines that explain one.
        {"In “Contacts and clearances” remove the missing links; choose an existing object again.",
         "В «Контакты и зазоры» уберите отсутствующие связи; выберите существующий объект заново."},
        {"Make an overlap of non-zero width or draw a copper bridge. Then refill.",
         "Сделайте перекрытие с ненулевой шириной или нарисуйте медную перемычку. Затем пересчитайте."},
        {"Check the joint of the selected areas. “Connect” allows the contact but does not draw a bridge across the "
         "clearance.",
         "Проверьте стык выбранных областей. «Соединить» разрешает контакт, но не рисует перемычку через зазор."},
        {"Show the selected track or pad in “Contacts and clearances” and check that it really touches the fill.",
         "Покажите выбранную дорожку/площадку в «Контакты и зазоры» и проверьте фактическое касание заливки."},
        {"Check the size of the area and its contacts with the objects crossing it. Do not switch off all clearances; "
         "delete the area only if it is not needed.",
         "Проверьте размеры области и контакты с пересекающими её объектами. Не отключайте все зазоры; удаляйте "
         "область только если она лишняя."},
        {"Fix the narrow neck or split the independent parts into separate areas.",
         "Исправьте узкий перешеек или разделите независимые участки на отдельные области."},
        {"Open the object in CAD, check its geometry and contact rules, then refill.",
         "Откройте объект в CAD, проверьте его геометрию и правила контактов, затем пересчитайте."},
        {"The clearances erased the whole area. Its copper is not shown as a finished fill.",
         "Зазоры полностью вырезали область. Её медь не показана как готовая заливка."},
        {"The fill split into disconnected parts.", "Заливка разделилась на несвязанные части."},
        // The clean PCB view.
        {"All layers", "Все слои"},
        {"Open object in CAD", "Открыть объект в CAD"},
        {"Show issue", "Показать ошибку"},
        {"Fix in CAD", "Перейти к исправлению в CAD"},
        {"Recalculate and check", "Пересчитать и проверить"},
        {"Level", "Уровень"},
        {"Layer / object", "Слой / объект"},
        {"Reason", "Причина"},
        {"What to do", "Что сделать"},
        {"What to do: ", "Что сделать: "},
        {"Layer overlay", "Наложение слоёв"},
        {"Error", "Ошибка"},
        {"Warning", "Внимание"},
        {"Rebuilding the clean PCB view…", "Чистая PCB пересчитывается…"},
        {"Clean PCB view unavailable", "Чистая PCB недоступна"},
        {"Left click: select; hold the left button: move the board; left double click: centre the board; Ctrl + double "
         "click: open the object in CAD; right double click: show the whole board; wheel: zoom; middle button: move.",
         "ЛКМ — выбрать; удержание ЛКМ — перемещение платы; двойной щелчок ЛКМ — показать плату по центру; Ctrl + "
         "двойной щелчок — открыть объект в CAD; двойной щелчок ПКМ — показать всю плату; колесо — масштаб; средняя "
         "кнопка — перемещение."},
        {"Diagnostic view: errors: %1, warnings: %2. Copper that is not calculated is not filled; its outlines are "
         "dashed. %3",
         "Диагностический просмотр: ошибок %1, предупреждений %2. Нерассчитанная медь не залита; контуры отмечены "
         "пунктиром. %3"},
        {"Export is blocked until the critical errors are fixed.",
         "Экспорт заблокирован до исправления критических ошибок."},
        {"Check the marked contacts before export.", "Проверьте отмеченные контакты перед экспортом."},
        {"Pick a single footprint pin to show its net.", "Выберите отдельную ножку футпринта для показа цепи."},
        {"Footprint selected. Click a single pin to show its net.",
         "Футпринт выбран. Нажмите на отдельную ножку для показа цепи."},
        {"Contact %1 · network %2", "Контакт %1 · сеть %2"},
        {" · through %1: %2", " · через %1: %2"},
        {"Contact %1: no net.", "Контакт %1: цепь не установлена."},
        {"Contact %1: ambiguous — %2.", "Контакт %1: неоднозначно — %2."},
        {"Pick a pin with a known net.", "Выберите ножку с определённой сетью."},
        {"Resistor pass-through not shown: no resistors are assigned.",
         "Переход через резистор не показан: назначенных резисторов нет."},
        {"Resistor pass-through not shown: no resistors are assigned; %1 objects are footprints only.",
         "Переход через резистор не показан: назначенных резисторов нет; %1 объектов — только футпринты."},
        {"Resistor pass-through not shown: both of its pins must connect to different nets.",
         "Переход через резистор не показан: обе его ножки должны быть связаны с разными сетями."},
        {"No confirmed resistor pass-through from the selected net.",
         "От выбранной сети нет подтверждённого перехода через резистор."},
        {"This element kind is still in development.", "Этот тип элемента пока в разработке."},
        {"Exactly one Board Outline CAD layer is required.",
         "Нужен ровно один CAD-слой контура платы (Board Outline)."},
        {"Create one Board Outline CAD layer first.", "Сначала создайте один CAD-слой контура платы (Board Outline)."},
        {"Calibrate the Board Outline CAD layer first.", "Сначала откалибруйте CAD-слой контура платы."},
        {"Board Outline has invalid coordinates.", "Контур платы содержит недопустимые координаты."},
        {"Board Outline needs accepted geometry with a non-zero size.",
         "Контуру платы нужна принятая геометрия ненулевого размера."},
        {"Calibrate CAD layer '%1' first.", "Сначала откалибруйте CAD-слой '%1'."},
        {"CAD layer '%1' is outside the Board Outline synchronization group.",
         "CAD-слой '%1' не входит в группу синхронизации контура платы."},
        {"CAD layer '%1' does not share the Board Outline calibration.",
         "CAD-слой '%1' не разделяет калибровку контура платы."},
        {"CAD layer '%1' has an invalid synchronization transform.",
         "У CAD-слоя '%1' недопустимое преобразование синхронизации."},
        {"Unexpected error while building the clean PCB view. %1",
         "Непредвиденная ошибка при построении чистой PCB. %1"},
        {"Unexpected error while building the clean PCB view.", "Непредвиденная ошибка при построении чистой PCB."},
    };
    // The array converts to a span, which holds just a pointer and a length and copies no rows.
    // That is valid only because the array is static: as an ordinary local it would end with this
    // call and the caller would be left with a dangling view. Keep the keyword if the table is
    // ever reshaped, and do not return a view of a container built inside the function. The caller
    // owns nothing here and has nothing to release.
    return pairs;
}

} // namespace Localization
