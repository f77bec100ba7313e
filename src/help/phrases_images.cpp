/*
 * Supplies the English-Russian wording for the project tree, the check before an original photo is
 * removed, the active layer's status and the loading of photos. The function only exposes a
 * constant table, so choosing a language, recognising a text and putting values into it are left
 * to the caller. Whole labels, patterns with numbered places and short pieces of longer lines
 * share the one table. Since the view covers static data, it can be kept after the call and read
 * again without asking for it anew.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the images subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> imagesPhrasePairs() {
    // Being constexpr, the table accepts only entries that can be built at compile time, so a text
    // computed at run time cannot be added here. Where a fixed text also fits a pattern, the fixed
    // one stands first: "Manufacturer rules: not set" precedes "Manufacturer rules: %1", which
    // would otherwise take "not set" as its value and leave those words in English. In "%1 |
    // opacity %2% | locked" the last percent sign is ordinary text: a layer named Top at 50 gives
    // "Top | opacity 50% | locked". Bullets and leading spaces, as in " High Resolution", are part
    // of the text too.
    static constexpr PhrasePair pairs[] = {
        // Project Explorer tree.
        {"Original images — view only", "Оригинальные изображения — только просмотр"},
        {"Layers", "Слои"},
        {"Working copies", "Рабочие копии"},
        {"Crop layers", "Слои Crop"},
        {"CAD layers", "Слои CAD"},
        {"(no working copies)", "(нет рабочих копий)"},
        {"(no crop layers)", "(нет слоёв Crop)"},
        {"(no CAD layers)", "(нет слоёв CAD)"},
        {"(no project open)", "(проект не открыт)"},
        {"Working layer: %1", "Рабочий слой: %1"},
        {"%1 | opacity %2% | locked", "%1 | непрозрачность %2% | заблокирован"},
        {"%1 | opacity %2% | editable", "%1 | непрозрачность %2% | редактируемый"},
        {"Drill", "Сверловка"},
        {"Plated VIA/PAD holes", "Металлизированные отверстия VIA/PAD"},
        {"Non-plated mechanical holes", "Неметаллизированные механические отверстия"},
        {"Check package", "Проверить комплект"},
        {"Manufacturer rules: not set", "Правила изготовителя: не заданы"},
        {"Manufacturer rules: %1", "Правила изготовителя: %1"},
        {"Solder mask: expansion %1 mm; all VIAs open", "Паяльная маска: расширение %1 мм; все VIA открыты"},
        {"Solder mask: expansion %1 mm; VIAs open: %2", "Паяльная маска: расширение %1 мм; открыто VIA: %2"},
        {"Solder mask: expansion %1 mm; VIAs tented", "Паяльная маска: расширение %1 мм; VIA закрыты"},
        {"Opening expansion, VIA mode and minimum mask web",
         "Расширение окон, режим VIA и минимальная перемычка маски"},
        {"Export Gerber", "Экспортировать Gerber"},
        {"Export ZIP", "Экспортировать ZIP"},
        {"Open export folder", "Открыть папку экспорта"},
        {"Browse the external component and footprint catalog",
         "Просмотр внешнего каталога компонентов и посадочных мест"},
        {"(photos: %1 of 10)", "(фото: %1 из 10)"},
        {"(derived layers: %1, CAD layers: %2)", "(производных слоёв: %1, CAD-слоёв: %2)"},
        {"(no export in this session)", "(экспорта в этом сеансе не было)"},
        {"(last export: %1)", "(последний экспорт: %1)"},
        {"Load photo...", "Загрузить фото..."},
        {"Delete photo...", "Удалить фото..."},

        // Whether an original photo may be removed.
        {"Removal blocked", "Удаление заблокировано"},
        {"The original can be removed — the layers stay", "Можно удалить оригинал — слои сохранятся"},
        {"Can be removed", "Можно удалить"},
        {"Kept without changes of coordinates and underlays:", "Сохраняются без изменения координат и подложек:"},
        {"Reasons:", "Причины:"},
        {"• Invalid/duplicate ID: %1", "• Недопустимый/повторяющийся ID: %1"},
        {"• Original not found unambiguously: %1", "• Оригинал не найден однозначно: %1"},
        {"• %1: missing %2 = %3", "• %1: отсутствует %2 = %3"},
        {"• %1: %2 uses the original; automatic unlinking is not allowed",
         "• %1: %2 использует оригинал; автоматическая отвязка запрещена"},
        {"• %1 — no confirmed standalone copy/Crop", "• %1 — нет подтверждённой самостоятельной копии/Crop"},

        // Active layer.
        {"High Resolution", "Высокое разрешение"},
        {" High Resolution", " Высокое разрешение"},
        {"The selected image cannot be decoded.", "Выбранное изображение не удаётся декодировать."},
        {"The image requires approximately %1 MB when decoded; the safe limit is %2 MB.",
         "Для декодирования изображения требуется около %1 МБ; безопасный предел — %2 МБ."},
        {"The image passed validation but could not be loaded into the canvas. Available system memory may be "
         "insufficient.",
         "Изображение прошло проверку, но не загрузилось на холст. Возможно, не хватает свободной памяти."},
        {"missing Crop", "Crop отсутствует"},
        {"CAD layer active: %1 (%2 background)", "Активен CAD-слой: %1 (фон: %2)"},
        {"Layer active: %1", "Активен слой: %1"},
        {"Original image: view only — %1", "Оригинал: только просмотр — %1"},

        // Adding original photos.
        {"The project already holds the maximum number of photos: 10.",
         "В проект уже загружено максимальное количество: 10 фото."},
        {"Add photo to Images", "Добавить фото в Images"},
        {"Choose where the photo belongs:", "Выберите расположение фотографии:"},
        {"The selected file could not be read.", "Не удалось прочитать выбранный файл."},
        {"The selected file is not a supported image.", "Выбранный файл не является поддерживаемым изображением."},
        {"The image %1 x %2 needs about %3 MB when decoded. Safe limit: %4 MB.",
         "Изображение %1 x %2 требует около %3 МБ после декодирования. Безопасный предел: %4 МБ."},
        {"This image is already in %1 / %2 (%3).", "Это изображение уже находится в %1 / %2 (%3)."},
        {"Photo added to Images: %1 / %2 — %3 x %4%5. Save the project.",
         "Фото добавлено в Images: %1 / %2 — %3 x %4%5. Сохраните проект."},
        {"Adding photo", "Добавление фото"},
        {"Reading and decoding the photo…", "Чтение и декодирование фотографии…"},
        {"Please wait.", "Дождитесь завершения."},
    };
    // The view carries the address and length of the static table, so the caller needs no end
    // marker and owns nothing. Some facts are written out inside the texts and do not follow a
    // constant: the limit of 10 photos stands in both "(photos: %1 of 10)" and the message about
    // the maximum, in both languages, so a new limit means editing all of them. Three dots and the
    // single character "…" are different texts; "Load photo..." uses the former, "Reading and
    // decoding the photo…" the latter. In "%3 x %4%5" the pattern puts nothing between the last
    // two values.
    return pairs;
}

} // namespace Localization
