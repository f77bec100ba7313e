#include "fillissuehint.h"

namespace PcbBoardView {

namespace {

struct HintRow {
    const char *phrase;
    const char *hint;
};

constexpr HintRow kHints[] = {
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

constexpr char kGeneralHint[] =
    "Откройте объект в CAD, проверьте его геометрию и правила контактов, затем пересчитайте.";

} // namespace

QString fillIssueHint(const QString &message) {
    for (const HintRow &row : kHints) {
        if (message.contains(QLatin1String(row.phrase)))
            return QString::fromUtf8(row.hint);
    }
    return QString::fromUtf8(kGeneralHint);
}

QString fillIssueReasonPrefix(const QString &message) {
    if (message.contains(QLatin1String("Copper clearances erase the area:")))
        return QStringLiteral("Зазоры полностью вырезали область. Её медь не показана как готовая заливка.\n");
    if (message.contains(QLatin1String("disconnected islands")))
        return QStringLiteral("Заливка разделилась на несвязанные части.\n");
    return QString();
}

} // namespace PcbBoardView
