/*
 * Supplies the English and Russian wording for creating a Board Outline, editing its contours and
 * cutouts, placing NPTH holes and reporting contour errors. The table is a constant array inside
 * the function, and the caller gets a span over it, a pointer and a length with no copy of the
 * pairs. Entries follow the course of the work: proposal and creation, command results, editor
 * hints and refusals, the diameter prompt, corner and notch geometry, and last the contour checks.
 * The function takes no input and changes nothing after the array is set up, so repeated calls
 * give a view of the same pairs.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the outline subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> outlinePhrasePairs() {
    // Long texts are split into adjacent literals, which the compiler joins with nothing between
    // them, so a piece needs its own space at the break. The comma between the halves must stay,
    // or both languages merge into one string. Numbered markers carry the same meaning in both
    // halves: with 50 and 30, "%1 × %2 mm — closed" starts "50 × 30 mm" in either language. The
    // entry " Remove the earlier inner cutout…" begins with a space in both halves because it
    // continues another sentence. Limits such as "3 to 10000 vertices" are plain text, so a
    // changed limit means editing both halves.
    static const PhrasePair pairs[] = {
        // Board Outline proposal and creation.
        {"Create Board Outline", "Создание Board Outline"},
        {"Rebuild the outer Board Outline from a new photo", "Пересоздать внешний Board Outline по новому фото"},
        {"Yellow is the proposed rectangular outline, cyan the existing outlines. Set the inset from the photo's "
         "edges: the background around the board must not count towards its size. Accepting replaces the outer "
         "contour; inner cutouts are kept. For a complex shape move the outline's vertices afterwards.",
         "Жёлтый — предлагаемый прямоугольный контур, голубой — существующие контуры. Укажите отступ от краёв фото: "
         "фон за пределами платы не должен входить в её размер. Принятие меняет внешний контур; внутренние вырезы "
         "сохраняются. Для сложной формы используйте перемещение узлов контура."},
        {"Inset from the photo's edges:", "Отступ внутрь от границ фото:"},
        {"Outline size:", "Размер контура:"},
        {"%1 × %2 mm — closed", "%1 × %2 mm — замкнут"},
        {"Outline not available", "Контур недоступен"},
        {"The automatic Board Outline source must be a Crop or CAD layer.",
         "Источник автоматического Board Outline должен быть слоем Crop или CAD."},
        {"Calibrate the synchronized Crop group first.", "Сначала откалибруйте синхронизированную группу Crop."},
        {"The Crop canvas has no usable width or height.", "У холста Crop нет пригодной ширины или высоты."},
        {"The Board Outline inset must be zero or positive.",
         "Отступ Board Outline должен быть нулевым или положительным."},
        {"Invalid photo bounds or calibration.", "Недопустимые границы фото или калибровка."},
        {"The inset leaves a Board Outline with zero width or height.",
         "При таком отступе у Board Outline не остаётся ширины или высоты."},
        {"The proposed Board Outline is invalid.", "Предложенный Board Outline недопустим."},
        {"Synchronize at least two Crop or CAD layers first.",
         "Сначала синхронизируйте хотя бы два слоя Crop или CAD."},
        {"The project already contains a Board Outline layer.", "В проекте уже есть слой Board Outline."},
        {"Select an unlocked Board Outline with a valid proposal.",
         "Выберите разблокированный Board Outline с допустимым предложением контура."},
        {"Finish or remove open outline traces before rebuilding the perimeter.",
         "Прежде чем пересоздавать периметр, завершите или удалите незамкнутые трассы контура."},
        {"The current perimeter has zero area.", "Текущий периметр имеет нулевую площадь."},
        {"The new perimeter would intersect or exclude an internal cutout.",
         "Новый периметр пересечёт внутренний вырез или оставит его снаружи."},

        // Board Outline commands.
        {"Select an unlocked Board Outline layer in the CAD Layers tree.",
         "Выберите разблокированный слой Board Outline в дереве CAD Layers."},
        {"The outline could not be applied.", "Не удалось применить контур."},
        {"Outline changed. Undo is available. Save the project and update Gerber with the clearance checks.",
         "Контур изменён. Доступна отмена. Сохраните проект и обновите Gerber с проверкой зазоров."},
        {"Outer outline rebuilt. Inner cutouts were kept. Save the project and update Gerber.",
         "Внешний контур обновлён. Внутренние вырезы сохранены. Сохраните проект и обновите Gerber."},
        {"Automatic Board Outline creation cancelled.", "Автоматическое создание Board Outline отменено."},
        {"The board outline was not created.", "Контур платы не создан."},
        {"Board Outline created, closed automatically and ready for Gerber.",
         "Board Outline создан, автоматически замкнут и готов к Gerber."},

        // Outline editor: status line, hints and refusals.
        {"Checking that the outline is closed and does not cross itself…", "Проверка замыкания и пересечений…"},
        {"The outline is closed and does not cross itself. After accepting, update Gerber and check the VIA "
         "clearances.",
         "Контур замкнут, самопересечений нет. После принятия обновите Gerber и проверьте зазоры VIA."},
        {"There is no contour. Create a Board Outline first.", "Нет контура. Сначала создайте Board Outline."},
        {"Select an inner cutout, not the board's outer contour.",
         "Выберите внутренний вырез, не внешний контур платы."},
        {"Select an NPTH in the view or in the list first.", "Сначала выберите NPTH на рисунке или в списке."},
        {"Exactly one outer board contour is needed.", "Нужен ровно один внешний контур платы."},
        {"Select an inner rectangular cutout, not the outer contour.",
         "Выберите внутренний прямоугольный вырез, не внешний контур."},
        {" Remove the earlier inner cutout at this place and try again.",
         " Удалите прежний внутренний вырез в этом месте и повторите."},
        {"The NPTH hole leaves the board material.", "Отверстие NPTH выходит за материал платы."},
        {"Point the copy at its place and click. Esc cancels the paste.",
         "Наведите копию на нужное место и нажмите ЛКМ. Esc — отмена вставки."},
        {"Point at the new centre of the NPTH and click. Esc cancels.",
         "Наведите на новое место центра NPTH и нажмите ЛКМ. Esc — отмена."},
        {"Start on a straight yellow outer edge and drag a diagonal into the board. The top bridge will be removed.",
         "Начните на прямом жёлтом внешнем крае и протяните диагональ внутрь платы. Верхняя перемычка будет удалена."},
        {"Click the cutout's vertices; a double-click or Close contour finishes the shape. Esc cancels.",
         "Кликайте вершины выреза; двойной клик или «Замкнуть контур» завершит фигуру. Esc — отмена."},
        {"Click the centre or start, then drag out the size. Two clicks work as well. Esc cancels.",
         "Укажите мышью центр/начало, затем протяните размер. Можно также сделать два клика. Esc — отмена."},
        {"Point at the NPTH centre; the cyan X/Y axes help to match it with the photo.",
         "Укажите центр NPTH; голубые оси X/Y помогут совместить его с фото."},
        {"Open notch: the part of the outer edge between its sides will be removed. %1 × %2 mm",
         "Открытая выемка: участок внешнего края между её сторонами будет удалён. %1 × %2 мм"},
        {"Outer contour not found.", "Внешний контур не найден."},
        {"Vertices: %1. Double-click or Close to finish, Esc cancels.",
         "Вершин: %1. Двойной клик/«Замкнуть» — закончить, Esc — отмена."},
        {"Click to set the new NPTH centre; the diameter stays.",
         "ЛКМ — установить новый центр NPTH; диаметр не меняется."},
        {"Cutout copy: click to paste, Esc cancels.", "Копия выреза: ЛКМ — вставить, Esc — отмена."},
        {"NPTH copy Ø %1 mm: click to paste.", "Копия NPTH Ø %1 мм: ЛКМ — вставить."},
        {"Diameter: %1 mm", "Диаметр: %1 мм"},
        {"A cutout needs at least three different points.", "Для выреза нужны минимум три разные точки."},
        {"The NPTH diameter is too small.", "Диаметр NPTH слишком мал."},
        {"NPTH placement cancelled.", "Установка NPTH отменена."},
        {"NPTH paste cancelled.", "Вставка NPTH отменена."},
        {"NPTH %1 — Ø %2 mm", "NPTH %1 — Ø %2 мм"},

        // NPTH diameter confirmation.
        {"NPTH — finished hole diameter", "NPTH — готовый диаметр отверстия"},
        {"From the mouse: %1 mm. Check or correct the diameter before placing the hole.",
         "По мыши: %1 мм. Проверьте или исправьте диаметр перед установкой."},
        {"Finished diameter:", "Готовый диаметр:"},
        {"Place", "Установить"},

        // Corner, notch and stroke geometry.
        {"The editor needs a calibrated layer.", "Для редактора требуется калибровка слоя."},
        {"A contour must have 3 to 10000 vertices.", "Контур должен содержать от 3 до 10000 вершин."},
        {"Invalid vertex parameters.", "Некорректные параметры вершины."},
        {"Neighbouring vertices coincide.", "Соседние вершины совпадают."},
        {"The rounding or chamfer is too large at edge %1. Reduce its size.",
         "Скругление/срез слишком велик у ребра %1. Уменьшите размер."},
        {"The radius is too large for an exact preview.", "Слишком большой радиус для точного предпросмотра."},
        {"The contour is too complex; reduce the number of vertices.",
         "Слишком сложный контур; уменьшите число вершин."},
        {"The coordinates are outside the supported range. Check the calibration.",
         "Координаты выходят за поддерживаемый диапазон. Проверьте калибровку."},
        {"Select a rectangular inner cutout next to the outer edge.",
         "Выберите прямоугольный внутренний вырез рядом с внешним краем."},
        {"Conversion supports a rectangular cutout without rounded corners.",
         "Преобразование поддерживает прямоугольный вырез без скруглений."},
        {"The cutout must have a non-zero width and depth.", "Вырез должен иметь ненулевую ширину и глубину."},
        {"The selected cutout is not a rectangle.", "Выбранный вырез не является прямоугольником."},
        {"The outer contour has zero area.", "Внешний контур имеет нулевую площадь."},
        {"The cutout does not lie next to one straight outer edge.",
         "Вырез не находится рядом с одним прямым внешним краем."},
        {"Invalid notch points or outer contour.", "Некорректные точки выемки или внешний контур."},
        {"Start the notch on a straight part of the yellow outer contour.",
         "Начните выемку на прямом участке жёлтого внешнего контура."},
        {"The notch width must lie within one straight edge.",
         "Ширина выемки должна находиться внутри одного прямого ребра."},
        {"Drag the notch from the outer edge into the board.", "Протяните выемку от внешнего края внутрь платы."},

        // Board Outline contour checks, as the editor shows them.
        {"Board Outline trace '%1' is unfinished.", "Трасса Board Outline '%1' не завершена."},
                        {"Board Outline trace '%1' is not closed.", "Трасса Board Outline '%1' не замкнута."},
        {"Board Outline trace '%1' has a zero-length edge.", "У трассы Board Outline '%1' есть ребро нулевой длины."},
                        {"Board Outline trace '%1' crosses itself.", "Трасса Board Outline '%1' пересекает сама себя."},
        {"Board Outline traces '%1' and '%2' cross or touch.",
         "Трассы Board Outline '%1' и '%2' пересекаются или касаются."},
        {"Board Outline has no closed traces.", "В Board Outline нет замкнутых трасс."},
        {"Invalid directional calibration.", "Недопустимая калибровка по направлениям."},
        {"The calibration scale must be greater than zero.", "Масштаб калибровки должен быть больше нуля."},
            };
    // The array converts to a span that takes its length from the array type, so a new pair is
    // counted without a number to update here. The span owns nothing: it stays valid after the
    // return only because the array is static. With an ordinary local array the caller would be
    // left pointing at dead stack memory. The Russian texts keep Board Outline, Crop, CAD, Gerber
    // and NPTH in Latin letters, while a contour as a shape is "контур"; new pairs should hold to
    // that split so that messages agree with each other.
    return pairs;
}

} // namespace Localization
