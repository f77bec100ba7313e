/*
 * Holds the wording for what is painted over the canvas, its edit dialogs and context menus, the
 * canvas settings, and the hints that explain a drawing tool while it is on. Control simply enters
 * the function and leaves with a view of constant rows; choosing a language and filling in
 * coordinates, widths or counts happen at the point of use. The rows are grouped by where their
 * text appears, and the grouping exists only in the comments, since the returned view is one flat
 * sequence. A row can therefore move between groups without changing its content.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the canvas subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> canvasPhrasePairs() {
    // Markers are told apart by number, not position, so a translation may reorder them but not
    // drop or renumber them. In "%4%" the last sign is a plain percent: 87 gives "87%". The
    // rounding texts state R = 1.2 × width, so a width of 0.5 mm must come with a second value of
    // 0.6 mm for the sentence to be true; a changed factor means editing both languages in both
    // rows that quote it. Runs of blanks and "\n" are part of the text and shape the painted
    // labels. Russian rows write the fixed factor with a comma, 1,2.
    static constexpr PhrasePair pairs[] = {
        // Painted on the canvas.
        {"CURSOR LOUPE", "ЛУПА КУРСОРА"},
        {"Pixel  X %1   Y %2", "Пиксель  X %1   Y %2"},
        {"Board X %1   Y %2 mm", "Плата X %1   Y %2 мм"},
        {"Board: calibration required", "Плата: нужна калибровка"},
        {"Drag this panel to move it", "Перетащите панель, чтобы сдвинуть её"},
        {"Reference: %1\nType: %2\nMarking: %3\nConfidence: %4%\nStatus: %5",
         "Позиция: %1\nТип: %2\nМаркировка: %3\nДостоверность: %4%\nСтатус: %5"},
        {"SHORT?", "КЗ?"},
        {"D%1  %2 mm", "D%1  %2 мм"},
        {"%1  Δ %2 mm   L %3 mm", "%1  Δ %2 мм   L %3 мм"},
        {"D %1 mm", "D %1 мм"},
        // Edit commands.
        {"Through VIA", "Сквозная VIA"},
        {"Copper fill break", "Разрыв медной заливки"},
        {"The break could not be built. Change the points or the width.",
         "Не удалось построить разрыв. Измените точки или ширину."},
        {"Trace corners", "Углы Trace"},
        {"Type of all corners:", "Тип всех углов:"},
        {"Type of the selected corner:", "Тип выбранного угла:"},
        {"Sharp corner", "Острый угол"},
        {"Chamfer", "Фаска"},
        {"Rounded — automatic (R = 1.2 × width)", "Скругление — авто (R = 1,2 × ширина)"},
        {"Rounded — manual radius", "Скругление — ручной радиус"},
        {"Corner size", "Размер угла"},
        {"Chamfer size (mm):", "Размер фаски (мм):"},
        {"Radius (mm):", "Радиус (мм):"},
        {"Trace corner preview", "Предпросмотр углов Trace"},
        {"The blue line shows the future geometry. Apply the change?",
         "Голубая линия показывает будущую геометрию. Применить изменение?"},
        {"The blue line shows the future geometry.\nAutomatic radius: R = 1.2 × %1 mm = %2 mm.\nApply the change?",
         "Голубая линия показывает будущую геометрию.\nАвторадиус: R = 1,2 × %1 мм = %2 мм.\nПрименить изменение?"},
        // Line calibration.
        {"Canvas calibration", "Калибровка канвы"},
        {"Enter the real length represented by the line (mm):",
         "Введите реальную длину, которую представляет линия (мм):"},
        // Marks drawn on the canvas.
        {"%1 mm", "%1 мм"},
        {"Crop preview: %1 x %2 px", "Предпросмотр обрезки: %1 x %2 px"},
        {"START 0,0", "НАЧАЛО 0,0"},
        {"END CORNER", "КОНЕЦ"},
        // Object context menu.
        {"Trace width", "Ширина дорожки"},
        {"Width (mm):", "Ширина (мм):"},
        {"SMD PAD rotation", "Поворот SMD PAD"},
        {"Angle (degrees):", "Угол (градусы):"},
        // Placement and placed-component menus (their verbs and titles are composed by the translator).
        {"Component rotation", "Поворот компонента"},
        {"Rotation angle (degrees):", "Угол поворота (градусы):"},
        {"Pin assignment and switching…", "Назначение ножек и коммутации…"},
        {"Show net from pin", "Показать цепь от ножки"},
        {"Pin %1 — %2", "Ножка %1 — %2"},
        // Dimension and multi-selection menus.
        {"Dimension comment", "Комментарий размера"},
        {"Copying through VIAs is not available yet. Leave them out of the selection.",
         "Копирование сквозных VIA пока недоступно. Исключите их из выделения."},
        {"X %1 mm   Y %2 mm", "X %1 мм   Y %2 мм"},
        {"WIDTH %1 px", "ШИРИНА %1 px"},
        {" / %1 mm", " / %1 мм"},
        // Canvas and cursor settings.
        {"Canvas and cursor settings", "Настройки канвы и мыши"},
        {"Background:", "Фон:"},
        {"Circuit image", "Текущий фон"},
        {"Black", "Чёрный"},
        {"Gray", "Серый"},
        {"Show grid", "Показывать сетку"},
        {"Snap drawing to grid", "Привязывать рисование к сетке"},
        {"Units:", "Единицы:"},
        {"Millimeters (mm)", "Миллиметры"},
        {"Pixels (px)", "Пиксели"},
        {"Grid step:", "Шаг сетки:"},
        {"Visibility:", "Видимость:"},
        {"Mouse coordinates", "Координаты мыши"},
        {"Pointer:", "Указатель:"},
        {"Cursor only", "Только курсор"},
        {"Point", "Точка"},
        {"Four rays", "Лучи в четыре стороны"},
        {"Show X/Y coordinates", "Показывать координаты X/Y"},
        {"Millimeter spacing uses the active layer calibration. Pixel spacing is available before calibration.",
         "Шаг в миллиметрах использует калибровку активного слоя; шаг в пикселях доступен до калибровки."},
        // Picks, frames and measuring.
        {"Set START CORNER (0,0) first.", "Сначала задайте НАЧАЛО (0,0)."},
        {"END CORNER must be below and to the right of START CORNER.", "КОНЕЦ должен лежать ниже и правее НАЧАЛА."},
        {"%1 mm\nComment:", "%1 мм\nКомментарий:"},
        {"Dimensions are not available on the original image.", "Размеры недоступны на оригинальном изображении."},
        {"Manual component", "Компонент вручную"},
        {"Reference designator:", "Позиционное обозначение:"},
        {"Component type:", "Тип компонента:"},
        {"Value or marking:", "Номинал или маркировка:"},
        // Selection, clipboard and VIA tools.
        {"Linear VIA array", "Линейный массив VIA"},
        {"Rectangular VIA array", "Прямоугольный массив VIA"},
        {"Circular VIA array", "Круговой массив VIA"},
        {"Select the source VIA on an editable CAD layer first.",
         "Сначала выберите исходную VIA на редактируемом CAD-слое."},
        {"Select a source VIA first.", "Сначала выберите исходную VIA."},
        // The status bar while a drawing tool is on.
        {"Draw trace: a click adds a segment; a double click, Enter or a right click ends this trace; Esc ends the "
         "tool.",
         "Рисование дорожки: щелчок добавляет сегмент; двойной щелчок, Enter или правый щелчок завершают эту "
         "дорожку; Esc выключает инструмент."},
        {"Draw trace: a click starts a new trace; Esc ends the tool.",
         "Рисование дорожки: щелчок начинает новую дорожку; Esc выключает инструмент."},
        {"Place SMD PAD: a click places a pad, a right click turns it by 90°; Esc ends the tool.",
         "Установка SMD PAD: щелчок ставит площадку, правый щелчок поворачивает её на 90°; Esc выключает "
         "инструмент."},
        {"Place via: a click places one VIA; Esc ends the tool.",
         "Установка VIA: щелчок ставит одну VIA; Esc выключает инструмент."},
        {"Rectangular Copper Area: drag to span the area; Esc ends the tool.",
         "Прямоугольная медная область: протяните мышью, чтобы задать область; Esc выключает инструмент."},
        {"Polygon Copper Area: a click adds a corner; a click on the first corner, a double click or Enter closes "
         "the area; Esc ends the tool.",
         "Полигональная медная область: щелчок добавляет вершину; щелчок по первой вершине, двойной щелчок или "
         "Enter замыкают область; Esc выключает инструмент."},
        {"Copper fill break: a click adds a point; a double click or Enter applies the break; Esc ends the tool.",
         "Разрыв медной заливки: щелчок добавляет точку; двойной щелчок или Enter применяют разрыв; Esc выключает "
         "инструмент."},
        {"Copper Area corners: drag a corner to move it; Esc ends the tool.",
         "Углы медной области: перетащите вершину, чтобы сдвинуть её; Esc выключает инструмент."},
        {"Move: drag the selected object; Esc ends the tool.",
         "Перемещение: перетащите выбранный объект; Esc выключает инструмент."},
        {"Trace nodes: drag a node to move it; Esc ends the tool.",
         "Узлы дорожки: перетащите узел, чтобы сдвинуть его; Esc выключает инструмент."},
        {"Copper void: a click adds a corner; a double click or Enter applies the void; Esc ends the tool.",
         "Вырез меди: щелчок добавляет вершину; двойной щелчок или Enter применяют вырез; Esc выключает "
         "инструмент."},
        {"Place component: the part follows the cursor; a click holds it, Space turns it, \"Accept\" on the bar "
         "stores it; Esc cancels.",
         "Установка компонента: деталь следует за курсором; щелчок фиксирует её, пробел поворачивает, «Принять» на "
         "панели сохраняет; Esc отменяет."},
        {"Place component: drag the part to move it, Space turns it, \"Accept\" on the bar stores it; Esc cancels.",
         "Установка компонента: перетащите деталь, чтобы сдвинуть её, пробел поворачивает, «Принять» на панели "
         "сохраняет; Esc отменяет."},
        {"Dimension: click the start point, then the end point; Esc ends the tool.",
         "Размер: щелкните начальную точку, затем конечную; Esc выключает инструмент."},
        {"Horizontal calibration: drag a line along a feature of known length, then type its length; Esc ends the "
         "tool.",
         "Горизонтальная калибровка: проведите линию вдоль детали известной длины и введите её длину; Esc "
         "выключает инструмент."},
        {"Vertical calibration: drag a line along a feature of known length, then type its length; Esc ends the "
         "tool.",
         "Вертикальная калибровка: проведите линию вдоль детали известной длины и введите её длину; Esc выключает "
         "инструмент."},
        {"Calibration: drag a line over a feature of known length, then type its length; Esc ends the tool.",
         "Калибровка: проведите линию по детали известной длины и введите её длину; Esc выключает инструмент."},
        {"START CORNER: click the top-left corner of the crop; Esc ends the tool.",
         "START CORNER: щелкните левый верхний угол обрезки; Esc выключает инструмент."},
        {"END CORNER: click the bottom-right corner of the crop; Esc ends the tool.",
         "END CORNER: щелкните правый нижний угол обрезки; Esc выключает инструмент."},
        {"Pick points: click point %1 of %2; Esc ends the tool.",
         "Выбор точек: щелкните точку %1 из %2; Esc выключает инструмент."},
        {"Control point: click the point that becomes the layer's origin; Esc ends the tool.",
         "Контрольная точка: щелкните точку, которая станет началом координат слоя; Esc выключает инструмент."},
        {"Alignment reference point: click the point; Esc ends the tool.",
         "Опорная точка совмещения: щелкните точку; Esc выключает инструмент."},
        {"Synchronization guide: click where the guide goes; Esc ends the tool.",
         "Направляющая синхронизации: щелкните, где она должна стоять; Esc выключает инструмент."},
        {"Manual component frame: drag a frame around one component; Esc ends the tool.",
         "Ручная рамка компонента: обведите рамкой один компонент; Esc выключает инструмент."},
        {"AI component frame: drag a frame around one component; Esc ends the tool.",
         "Рамка компонента для ИИ: обведите рамкой один компонент; Esc выключает инструмент."},
    };
    // The length of the view comes from the array type, and the array takes its own size from the
    // initialiser, so a new row is counted without any number to update. There is no end marker
    // row: a reader must stop at the span's size and not look for an empty pair. Because the array
    // is constexpr, each row must be a constant expression, so a text assembled at run time is
    // rejected by the compiler. Such a text belongs here as a pattern with markers.
    return pairs;
}

} // namespace Localization
