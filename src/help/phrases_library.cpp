/*
 * Supplies the English-Russian wording for the footprint editor, for saving footprints into the
 * library and for taking a region snapshot and searching with it. One function returns a view of a
 * constant table; it neither checks a footprint nor saves or opens anything, it only names the
 * outcomes of such work. Field labels, button texts, tool tips, questions and error patterns lie
 * side by side, so a caller searches them as one list. The data is the same on each call and
 * remains readable for as long as the program's static data exists.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the library subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> libraryPhrasePairs() {
    // Limits are spelled out in the texts and are not enforced here: 256 pads and 1000 mm appear
    // in both languages, so a change to the rule that reports them needs both sides of the pair
    // edited. Near-equal entries are separate texts, not duplicates: "Width, mm" and "Width" have
    // their own translations, as do "Round" and "Rounded". A line break written as \n is part of
    // the text and must appear on both sides to keep the layout. With Name = QFN, version 2 and a
    // path, "Saved: %1, version %2\n%3" puts the path on a second line.
    static constexpr PhrasePair pairs[] = {
        // The footprint editor's limits and the footprint save.
        {"This version of the editor supports SMD footprints only.",
         "Первая версия редактора поддерживает только SMD."},
        {"At most 256 pads in one footprint.", "Не более 256 площадок в одном футпринте."},
        {"Repeated pad number: %1", "Повтор номера площадки: %1"},
        {"An SMD pad must not have a drill: %1", "SMD-площадка не должна иметь сверловку: %1"},
        {"Unsupported pad shape: %1", "Неподдерживаемая форма площадки: %1"},
        {"A round pad needs equal width and height: %1", "У круга ширина и высота должны совпадать: %1"},
        {"Sizes and coordinates are limited to 1000 mm: %1", "Размеры и координаты ограничены 1000 мм: %1"},
        {"Cannot create the library folder.", "Не удалось создать папку библиотеки."},
        {"The library is busy. Save again after the import.", "Библиотека занята. Повторите сохранение после импорта."},

        // The footprint editor.
        {"Footprint generator / editor — SMD", "Генератор / редактор футпринтов — SMD"},
        {"All sizes in mm. X to the right, Y down, as on the board and in the library preview; a positive angle "
         "turns a pad clockwise. The origin is the centre of the footprint.\nSaving creates a new version in the "
         "library; instances placed on the board do not change.",
         "Все размеры в мм. X вправо, Y вниз — как на плате и в предпросмотре библиотеки; положительный угол "
         "поворачивает площадку по часовой стрелке. Начало координат — центр футпринта.\nСохранение создаёт новую "
         "версию в библиотеке; размещённые на плате экземпляры не меняются."},
        {"Open template / version", "Открыть шаблон / версию"},
        {"Name:", "Имя:"},
        {"Package:", "Корпус:"},
        {"Body X × Y:", "Габарит X × Y:"},
        {"Selected pad", "Выбранная площадка"},
        {"Number", "Номер"},
        {"Shape", "Форма"},
        {"X, mm", "X, мм"},
        {"Y, mm", "Y, мм"},
        {"Width, mm", "Ширина, мм"},
        {"Height, mm", "Высота, мм"},
        {"Width", "Ширина"},
        {"Height", "Высота"},
        {"Angle °", "Угол °"},
        {"Radius %", "Радиус %"},
        {"Rectangle", "Прямоугольник"},
        {"Rounded", "Скруглённый"},
        {"Round", "Круглый"},
        {"Oval", "Овал"},
        {"Click — select a pad; wheel — zoom; drag the background — move the view.",
         "Клик — выбрать площадку; колесо — масштаб; перетащить фон — переместить вид."},
        {"More — pad table", "Дополнительно — таблица площадок"},
        {"Fit and centre", "Вписать и центрировать"},
        {"Radius in percent of the smaller side; rounded rectangle only.",
         "Радиус в процентах от меньшей стороны; только для скруглённого прямоугольника."},
        {"+ Pad", "+ Площадка"},
        {"Remove selected", "Удалить выбранную"},
        {"Save as…", "Сохранить как…"},
        {"Name it and save a separate footprint; the original stays unchanged",
         "Задать имя и сохранить отдельный футпринт, не изменяя исходный"},
        {"Save version", "Сохранить версию"},
        {"Add a version of the current footprint; earlier versions are kept",
         "Добавить версию текущего футпринта; предыдущие версии сохраняются"},
        {"Close", "Закрыть"},
        {"Preview. Before manufacturing, check the sizes, the clearances and the fit to the package.",
         "Предпросмотр. Перед производством проверьте размеры, зазоры и соответствие корпусу."},
        {"Pad %1", "Площадка %1"},
        {"Unsaved changes", "Несохранённые изменения"},
        {"Discard the unsaved changes of the footprint?", "Отбросить несохранённые изменения футпринта?"},
        {"Save footprint as…", "Сохранить футпринт как…"},
        {"Name of the new footprint in the library:\nThe original footprint stays unchanged.",
         "Название нового футпринта в библиотеке:\nИсходный футпринт останется без изменений."},
        {"Not saved: enter a footprint name that is not blank.", "Не сохранено: укажите непустое название футпринта."},
        {"Saving the footprint into the library…", "Сохранение футпринта в библиотеку…"},
        {"The footprint could not be saved: internal error.", "Не удалось сохранить футпринт: внутренняя ошибка."},
        {"Not saved", "Не сохранено"},
        {"Saved: %1, version %2\n%3", "Сохранено: %1, версия %2\n%3"},

        // The region snapshot.
        {"Region snapshot", "Снимок участка"},
        {"Open an image or a CAD layer on the CAD tab.", "Откройте изображение или CAD-слой на вкладке CAD."},
        {"Select a region with the left mouse button. Release — snapshot. Esc / right button — cancel.",
         "Выделите участок левой кнопкой мыши. Отпустите — снимок. Esc / ПКМ — отмена."},
        {"Component snapshot", "Снимок компонента"},
        {"Drag the snapshot into the browser's image search window",
         "Перетащите снимок в окно поиска по изображению браузера"},
        {"The PNG path appears after saving or opening the search",
         "Путь к PNG появится после сохранения или открытия поиска"},
        {"Search: in the browser, click the Google camera icon and drag the snapshot from the preview into the "
         "browser's upload field, or choose the PNG at the path shown. The search service does the recognition.",
         "Поиск: в браузере нажмите значок камеры Google и перетащите снимок из предпросмотра в поле загрузки "
         "браузера либо выберите PNG по указанному пути. Распознавание выполняет сервис поиска."},
        {"To clipboard", "В буфер"},
        {"Save PNG…", "Сохранить PNG…"},
        {"Search in browser", "Поиск в браузере"},
        {"Snapshot %1 × %2 px copied to the clipboard. Paste it with Ctrl+V.",
         "Снимок %1 × %2 пикс. скопирован в буфер. Можно вставить Ctrl+V."},
        {"Cannot create the snapshots folder.", "Не удалось создать папку снимков."},
        {"Cannot write the PNG: %1", "Не удалось записать PNG: %1"},
        {"Save snapshot", "Сохранить снимок"},
        {"PNG saved: %1", "PNG сохранён: %1"},
        {"The browser was not opened: the image search address in the settings is not an https address: %1\nThe "
         "PNG is saved.",
         "Браузер не открыт: адрес поиска по изображению в настройках не является адресом https: %1\nPNG "
         "сохранён."},
        {"Search opened. Click the Google camera and drag the snapshot into the upload field, or choose the saved "
         "PNG.",
         "Поиск открыт. Нажмите камеру Google и перетащите снимок в поле загрузки либо выберите сохранённый PNG."},
        {"Could not open the browser. The PNG is saved; open Google Images yourself.",
         "Не удалось открыть браузер. PNG сохранён; откройте Google Картинки вручную."},
    };
    // The span is made from the whole array, so the order of the pairs reaches the caller
    // unchanged. That matters for open-ended patterns: "Pad %1" fits whatever begins with "Pad ",
    // for example "Pad 12" with 12 as the value, so a longer sentence with that beginning would
    // have to be placed above it. "+ Pad" does not collide, since its first character differs. The
    // Cyrillic texts are plain narrow literals, so the file has to be saved in the encoding the
    // compiler is set to read; otherwise the bytes behind the view would spell something else.
    return pairs;
}

} // namespace Localization
