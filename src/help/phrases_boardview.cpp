#include "phrasepairs.h"

namespace Localization {

// Texts shown by the boardview subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> boardviewPhrasePairs() {
    static constexpr PhrasePair pairs[] = {
        {"Clean PCB view is not available in this build yet.",
         "Чистая PCB: просмотр платы пока недоступен в этой сборке."},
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
    };
    return pairs;
}

} // namespace Localization
