/*
 * Chooses a repair hint for a fill message by searching it for known phrases. The first matching
 * row decides, and a message without a known phrase, an empty one included, gets a general hint.
 */
#include "fillissuehint.h"

namespace PcbBoardView {

QString fillIssueHint(const QString &message) {
    struct Row {
        const char *phrase;
        const char *hint;
    };
    // The phrases must match the message text exactly, including case; a reworded message silently
    // falls back to the general hint.
    static constexpr Row rows[] = {
        {"Missing contact:", "В «Контакты и зазоры» уберите отсутствующие связи; выберите существующий объект заново."},
        {"Point-only area contact:",
         "Сделайте перекрытие с ненулевой шириной или нарисуйте медную перемычку. Затем пересчитайте."},
        {"No area contact:",
         "Проверьте стык выбранных областей. «Соединить» разрешает контакт, но не рисует перемычку через зазор."},
        {"No geometric contact:",
         "Покажите выбранную дорожку/площадку в «Контакты и зазоры» и проверьте фактическое касание заливки."},
        {"Copper clearances erase the area:",
         "Проверьте размеры области и контакты с пересекающими её объектами. Не отключайте все зазоры; удаляйте "
         "область только если она лишняя."},
        {"disconnected islands", "Исправьте узкий перешеек или разделите независимые участки на отдельные области."},
        {"splits a copper area", "Исправьте узкий перешеек или разделите независимые участки на отдельные области."},
    };
    // Row order matters: a message with both "Copper clearances erase the area:" and "disconnected
    // islands" gets the clearance hint.
    for (const Row &row : rows) {
        if (message.contains(QString::fromUtf8(row.phrase)))
            return QString::fromUtf8(row.hint);
    }
    return QStringLiteral("Откройте объект в CAD, проверьте его геометрию и правила контактов, затем пересчитайте.");
}

} // namespace PcbBoardView
