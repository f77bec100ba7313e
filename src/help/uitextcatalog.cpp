/*
 * Holds the interface texts in English and Russian in one constant table and serves them by
 * numeric id. uiText() is the path from an id and a language to a string: it asks
 * UiTextCatalog::find() for the row, picks the column and decodes it. rows() and
 * Localization::catalogIds() expose the table as a whole, the first with its texts and the second
 * as bare ids. The table is built at compile time and read-only, so there is no set-up call and
 * lookups can run in any order. Nothing here remembers the current language; callers pass it in.
 */
#include "uitextcatalog.h"

namespace {

// Kept in ascending id order; the gaps (14, 136-138) are ids that are no longer used.
constexpr UiTextCatalog::Row kRows[] = {
    {0, "ui.app.title", "Velmora Corvane", "Velmora Corvane"},
    {1, "ui.language.button", "ENG/RU", "ENG/RU"},
    {2, "ui.language.english_active", "Language: English. Click to switch to Russian.",
     "Язык: английский. Нажмите для переключения на русский."},
    {3, "ui.language.russian_active", "Language: Russian. Click to switch to English.",
     "Язык: русский. Нажмите для переключения на английский."},
    {4, "ui.language.changed_english", "Interface language: English", "Язык интерфейса: английский"},
    {5, "ui.language.changed_russian", "Interface language: Russian", "Язык интерфейса: русский"},
    {6, "ui.menu.file", "File", "Файл"},
    {7, "ui.menu.view", "View", "Вид"},
    {8, "ui.menu.settings", "Settings", "Настройки"},
    {9, "ui.menu.image_processing", "Image Processing", "Обработка изображения"},
    {10, "ui.menu.synchronization", "Synchronization", "Синхронизация"},
    {11, "ui.menu.cad_tools", "CAD Tools", "Инструменты CAD"},
    {12, "ui.menu.draw_tools", "Draw Tools", "Рисование"},
    {13, "ui.menu.ai", "AI", "ИИ"},
    {15, "ui.file.new_project", "New Project", "Новый проект"},
    {16, "ui.file.open_project", "Open Project...", "Открыть проект..."},
    {17, "ui.file.open_recent", "Open Recent", "Недавние проекты"},
    {18, "ui.file.save_project", "Save Project", "Сохранить проект"},
    {19, "ui.file.save_project_as", "Save Project As...", "Сохранить проект как..."},
    {20, "ui.file.close_project", "Close Project", "Закрыть проект"},
    {21, "ui.file.exit", "Exit", "Выход"},
    {22, "ui.file.no_recent", "(No recent projects)", "(Нет недавних проектов)"},
    {23, "ui.file.clear_recent", "Clear Recent Projects", "Очистить список"},
    {24, "ui.view.coordinate_origin", "Set Coordinate Origin", "Установить начало координат"},
    {25, "ui.view.horizontal_calibration", "Horizontal Calibration Line", "Горизонтальная линия калибровки"},
    {26, "ui.view.vertical_calibration", "Vertical Calibration Line", "Вертикальная линия калибровки"},
    {27, "ui.view.dimension", "Dimension", "Размер"},
    {28, "ui.canvas.grid_settings", "Canvas and cursor...", "Канва и мышь..."},
    {29, "ui.image.start_corner", "Set START CORNER (0,0)", "Установить START CORNER (0,0)"},
    {30, "ui.image.end_corner", "Set END CORNER", "Установить END CORNER"},
    {31, "ui.image.cancel_crop", "Cancel crop selection", "Отменить выбор обрезки"},
    {32, "ui.image.ai_processing", "AI image processing", "Обработка изображения ИИ"},
    {33, "ui.image.remove_glare", "Remove glare", "Убрать блики"},
    {34, "ui.image.enhance", "Enhance image", "Улучшить изображение"},
    {35, "ui.image.reveal_text", "Make markings visible", "Сделать надписи видимыми"},
    {36, "ui.sync.by_points", "Synchronize layers by points...", "Синхронизировать слои по точкам..."},
    {37, "ui.sync.overlay_layers", "Overlay synchronized layers", "Наложить синхронизированные слои"},
    {38, "ui.sync.clear_overlays", "Clear overlay selections", "Очистить выбранные наложения"},
    {39, "ui.sync.remove_active_layer", "Remove active layer from group", "Удалить активный слой из группы"},
    {40, "ui.cad.create_layer", "Create CAD layer...", "Создать CAD-слой..."},
    {41, "ui.cad.select_component", "Select component", "Выбрать компонент"},
    {42, "ui.cad.control_point", "Control point", "Контрольная точка"},
    {43, "ui.cad.horizontal_calibration", "Horizontal calibration", "Горизонтальная калибровка"},
    {44, "ui.cad.vertical_calibration", "Vertical calibration", "Вертикальная калибровка"},
    {45, "ui.cad.alignment_point", "Alignment reference point", "Опорная точка совмещения"},
    {46, "ui.cad.manual_component_frame", "Manual component frame", "Рамка компонента вручную"},
    {47, "ui.cad.ai_component_frame", "AI component frame", "Рамка компонента ИИ"},
    {48, "ui.cad.canvas_transform", "Canvas transform", "Преобразование канвы"},
    {49, "ui.cad.rotate_90", "Rotate canvas 90 degrees clockwise", "Повернуть канву на 90° по часовой"},
    {50, "ui.cad.fine_rotation", "Fine rotation around a point...", "Точный поворот относительно точки..."},
    {51, "ui.cad.canvas_fine_alignment", "Fine canvas alignment...", "Точная подгонка канвы..."},
    {52, "ui.cad.mirror_horizontal", "Mirror canvas horizontally", "Отразить канву горизонтально"},
    {53, "ui.cad.mirror_vertical", "Mirror canvas vertically", "Отразить канву вертикально"},
    {54, "ui.draw.select_object", "Select CAD object", "Выбрать объект CAD"},
    {55, "ui.draw.trace", "Draw trace...", "Рисовать дорожку..."},
    {56, "ui.draw.trace_routing", "Trace routing", "Маршрутизация дорожки"},
    {57, "ui.draw.trace_routing_free", "FREE - follow cursor", "FREE — свободно за курсором"},
    {58, "ui.draw.trace_routing_45", "45 degrees", "45 градусов"},
    {59, "ui.draw.trace_routing_90", "90 degrees", "90 градусов"},
    {60, "ui.draw.trace_overlay", "TRACE OVERLAY", "ОБВОДКА TRACE"},
    {61, "ui.draw.edit_trace_node", "Move trace node", "Переместить узел дорожки"},
    {62, "ui.draw.trace_corners", "Trace corners...", "Углы дорожки..."},
    {63, "ui.draw.copper_area_rectangle", "Rectangular Copper Area", "Прямоугольная область меди"},
    {64, "ui.draw.copper_area_polygon", "Polygon Copper Area", "Полигональная область меди"},
    {65, "ui.draw.edit_copper_area_node", "Edit Copper Area corners", "Править углы области меди"},
    {66, "ui.draw.continue_trace", "Continue selected trace", "Продолжить выбранную дорожку"},
    {67, "ui.draw.smd_pad", "Place SMD PAD", "Установить SMD PAD"},
    {68, "ui.draw.smd_footprint", "Add footprint", "Добавить посадочное место"},
    {69, "ui.draw.smd_resistors", "Resistor footprints", "Посадочные места резисторов"},
    {70, "ui.draw.smd_capacitors", "Capacitor footprints", "Посадочные места конденсаторов"},
    {71, "ui.draw.smd_transistors", "SOT packages", "Корпуса SOT"},
    {72, "ui.draw.smd_integrated_circuits", "IC packages", "Корпуса микросхем"},
    {73, "ui.draw.rectangular_pad", "Rectangle...", "Прямоугольный..."},
    {74, "ui.draw.rounded_rectangular_pad", "Rounded rectangle...", "Скруглённый..."},
    {75, "ui.draw.oval_pad", "Oval...", "Овальный..."},
    {76, "ui.draw.round_pad", "Round...", "Круглый..."},
    {77, "ui.draw.via", "Place via...", "Установить VIA..."},
    {78, "ui.draw.via_loupe", "VIA loupe", "Лупа VIA"},
    {79, "ui.draw.move_object", "Move selected object", "Переместить выбранный объект"},
    {80, "ui.draw.synchronize_by_via", "Align drawings by VIA...", "Совмещение чертежей по VIA..."},
    {81, "ui.draw.rebuild_connections", "Rebuild electrical connections", "Обновить электрические соединения"},
    {82, "ui.draw.audit_connections", "Audit electrical circuits...", "Проверить электрические цепи..."},
    {83, "ui.draw.overlay_cad_layers", "Overlay synchronized CAD layers", "Наложить синхронизированные CAD-слои"},
    {84, "ui.draw.finish_object", "Finish current object", "Завершить текущий объект"},
    {85, "ui.draw.cancel_object", "Cancel current object", "Отменить текущий объект"},
    {86, "ui.draw.pause_trace", "Pause trace (keep unfinished)", "Приостановить дорожку (оставить незавершённой)"},
    {87, "ui.draw.undo", "Undo CAD edit", "Отменить изменение CAD"},
    {88, "ui.draw.redo", "Redo CAD edit", "Повторить изменение CAD"},
    {89, "ui.draw.delete_object", "Delete selected CAD object", "Удалить выбранный объект CAD"},
    {90, "ui.draw.image_only", "Image Only", "Только изображение"},
    {91, "ui.draw.image_and_cad", "Image + CAD", "Изображение + CAD"},
    {92, "ui.draw.cad_only", "CAD Only", "Только CAD"},
    {93, "ui.ai.analyze_top_components", "Analyze TOP components", "Распознать компоненты TOP"},
    {94, "ui.component_library.menu", "Libraries", "Библиотеки"},
    {95, "ui.component_library.open", "Open Component Library", "Открыть библиотеку компонентов"},
    {96, "ui.component_library.open_footprints", "Open Footprint Library", "Открыть библиотеку посадочных мест"},
    {97, "ui.component_library.title", "Components and Footprints", "Компоненты и посадочные места"},
    {98, "ui.component_library.search", "Search by name, package, manufacturer or marking",
     "Поиск по названию, корпусу, производителю или маркировке"},
    {99, "ui.component_library.all_categories", "All categories", "Все категории"},
    {100, "ui.component_library.all_manufacturers", "All manufacturers", "Все производители"},
    {101, "ui.component_library.all_technologies", "All technologies", "Все технологии"},
    {102, "ui.component_library.surface_mount", "Surface mount (SMD)", "Поверхностный монтаж (SMD)"},
    {103, "ui.component_library.through_hole", "Through-hole (THT)", "Выводной монтаж (THT)"},
    {104, "ui.component_library.mixed", "Mixed", "Смешанный"},
    {105, "ui.component_library.components", "Components", "Компоненты"},
    {106, "ui.component_library.footprints", "Footprints", "Посадочные места"},
    {107, "ui.component_library.preview", "Footprint preview", "Предпросмотр посадочного места"},
    {108, "ui.component_library.details", "Details", "Параметры"},
    {109, "ui.component_library.pins_pads", "Pins / PADs", "Выводы / PAD"},
    {110, "ui.component_library.datasheets", "Datasheets", "Даташиты"},
    {111, "ui.component_library.images", "Images", "Изображения"},
    {112, "ui.component_library.open_official", "Open official", "Открыть официальный"},
    {113, "ui.component_library.open_local", "Open local PDF", "Открыть локальный PDF"},
    {114, "ui.component_library.read_only",
     "Select a component to inspect it or place its footprint on the active CAD layer.",
     "Выберите компонент для просмотра или установки его посадочного места на активный CAD-слой."},
    {115, "ui.component_library.no_results", "No matching records", "Совпадений не найдено"},
    {116, "ui.component_library.no_datasheet", "No datasheet is attached", "Даташит не прикреплён"},
    {117, "ui.component_library.field_id", "Stable ID", "Стабильный ID"},
    {118, "ui.component_library.field_version", "Version", "Версия"},
    {119, "ui.component_library.field_package", "Package", "Корпус"},
    {120, "ui.component_library.field_manufacturer", "Manufacturer", "Производитель"},
    {121, "ui.component_library.field_part_number", "Part number", "Номер детали"},
    {122, "ui.component_library.field_category", "Category", "Категория"},
    {123, "ui.component_library.field_pads", "PAD count", "Количество PAD"},
    {124, "ui.component_library.field_body", "Body size", "Размер корпуса"},
    {125, "ui.component_library.field_pin_one", "PIN 1", "PIN 1"},
    {126, "ui.component_library.catalog_failed", "Catalog storage warning", "Предупреждение хранилища каталога"},
    {127, "ui.component_library.result_count", "Results: %1", "Результаты: %1"},
    {128, "ui.component_library.place", "Place component", "Установить компонент"},
    {129, "ui.component_library.place_footprint", "Place footprint", "Установить посадочное место"},
    {130, "ui.component_library.placement_rotate", "Rotate 90°", "Повернуть 90°"},
    {131, "ui.component_library.placement_mirror", "Mirror", "Зеркало"},
    {132, "ui.component_library.placement_accept", "Accept", "Принять"},
    {133, "ui.component_library.placement_cancel", "Cancel", "Отмена"},
    {134, "ui.component_library.placement_move_hint",
     "Move the component to the required position, hold the left mouse button on it, drag if needed, then release to "
     "fix it before Accept. PIN 1 is highlighted.",
     "Переместите компонент в нужное место, зажмите на нём левую кнопку мыши, при необходимости перетащите и отпустите "
     "для фиксации перед принятием. PIN 1 подсвечен."},
    {135, "ui.component_library.placement_ready_hint",
     "Position fixed. Rotate or mirror if needed, then Accept; Cancel leaves the project unchanged.",
     "Позиция зафиксирована. При необходимости поверните или отразите, затем нажмите «Принять»; «Отмена» не изменит "
     "проект."},
    {139, "ui.toolbar.main", "Canvas Tools", "Инструменты канвы"},
    {140, "ui.toolbar.pcb_drawing", "PCB Drawing", "Рисование PCB"},
    {141, "ui.toolbar.select", "Select", "Выбор"},
    {142, "ui.toolbar.measure", "Measure", "Измерить"},
};

} // namespace

// The span is a view of the static table: no row is copied, and it stays valid for the whole run.
// A position in it is not an id, because unused ids have no row: positions 0 to 13 match their
// ids, but position 14 holds id 15 and position 135 holds id 139. Use find() to get from an id to
// its row.
std::span<const UiTextCatalog::Row> UiTextCatalog::rows() {
    // The length, 139 rows, comes from the array type, so adding or removing a row needs no count
    // changed here.
    return std::span<const Row>(kRows);
}

// Returns a pointer into the static table, which the caller must not delete and may keep for the
// whole run. It is nullptr for an id without a row, be it a gap such as 14, a negative number or
// one above 142, so test the result before using it.
const UiTextCatalog::Row *UiTextCatalog::find(int id) {
    // A linear scan: the table is small and looked up only when texts are (re)applied.
    for (const Row &row : kRows) {
        // Compares the stored id instead of using id as an index, which the gaps would throw off:
        // id 139 exists at position 135, while kRows[139] would lie past the end. The scan
        // therefore does not depend on the order of the rows. If two rows had the same id, the
        // first would win and the second could not be reached through find() or uiText().
        if (row.id == id) {
            // row is a reference to the array element, so its address outlives the function. With
            // a loop variable taken by value, this would return a pointer to a dead local.
            return &row;
        }
    }
    // Reached after all rows have been compared, so a miss costs the full scan.
    return nullptr;
}

// Builds a new string on each call, so a text already set on a widget does not follow a language
// switch; it has to be fetched and set again. Placeholders come back unfilled: id 127 gives
// "Results: %1" in English, and the caller puts the number in with arg(). Some rows, such as 125,
// read the same in both languages, so the text does not reveal which language was asked for.
QString uiText(int id, int language) {
    const UiTextCatalog::Row *row = UiTextCatalog::find(id);
    if (!row) {
        // The outcome for id 14 or 136, for instance. Nothing is logged, so a mistyped id shows up
        // as a blank text in the interface; callers that need to know can test isEmpty().
        return QString();
    }
    // A language value other than kLanguageRussian selects English: for id 6 the result is "Файл"
    // with kLanguageRussian and "File" otherwise. The bytes must be decoded as UTF-8, since "Файл"
    // is four letters in eight bytes and would turn into eight wrong characters if read as
    // Latin-1. The English column needs this too, for the degree sign in id 130. The compiler must
    // therefore store narrow literals as UTF-8.
    return QString::fromUtf8(language == kLanguageRussian ? row->russian : row->english);
}

// Gives the two-letter ISO 639-1 code. Other language values fall back to "en" just as uiText()
// falls back to English, so the code and the texts agree for any input. A third language would
// need a new case in both functions and a new column in the table.
QString languageCode(int language) {
    return language == kLanguageRussian ? QStringLiteral("ru") : QStringLiteral("en");
}

// Lists the ids in table order, hence ascending from 0 to 142 with the gaps left out. The list has
// 139 entries, so counting from 0 to size() - 1 would ask for the unused id 14 and miss ids 139 to
// 142; go through the values instead. Each id in the list has a row, so find() does not return
// nullptr for it.
QList<int> Localization::catalogIds() {
    QList<int> ids;
    // Makes room for all rows at once, so the appends below do not reallocate. The cast turns the
    // unsigned result of std::size() into the signed type that QList takes.
    ids.reserve(static_cast<qsizetype>(std::size(kRows)));
    for (const UiTextCatalog::Row &row : kRows) {
        // Copies the number alone, so the caller can sort or filter the returned list without
        // touching the table.
        ids.append(row.id);
    }
    return ids;
}
