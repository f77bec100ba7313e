/*
 * Supplies the English-Russian wording for what can go wrong or deserve a warning while CAD layers
 * are turned into Gerber and drill output. It covers coordinates, nets, copper areas, apertures,
 * holes, VIA stacks, manufacturer limits and the derived mask and legend layers. The function
 * returns a view of one static table and checks no geometry itself. Many entries are patterns that
 * overlap in shape, so the position of a pair is part of its meaning, and sorting or regrouping
 * the table can change which translation a message receives.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the manufacturing subsystem, English first. Add a pair for every text a user sees that is neither in
// the catalogue nor in the translator's own table. The first pair whose shape fits a text translates it, so a pair
// with a longer fixed part comes before a shorter one that would fit the same text. Notes that the engine writes in
// both languages at once ("Ручное соединение разных цепей / Manual net conflict: ") stay as they are.
std::span<const PhrasePair> manufacturingPhrasePairs() {
    // Check the order when adding or moving a pair. "Cannot transform footprint PAD '7' in
    // component instance 'U1'." also fits the shorter "Cannot transform footprint PAD '%1'.", with
    // %1 taking "7' in component instance 'U1", and it fits "Cannot transform %1." as well. Placed
    // first, either would leave English words inside a Russian sentence. For the same reason
    // "Invalid %1 on CAD layer '%2'." stands near the end: it would read "corner radius of PAD" as
    // its %1. "Through VIA '%1': %2" likewise follows the sentences that describe a particular
    // fault of a stack.
    static const PhrasePair pairs[] = {
        // The CAD-to-Gerber builder.
        {"A CAD layer has an empty ID.", "У CAD-слоя пустой идентификатор."},
        {"Duplicate CAD layer ID: %1", "Повторяющийся идентификатор CAD-слоя: %1"},
        {"No board coordinate configuration for CAD layer '%1'.", "Для CAD-слоя '%1' нет настройки координат платы."},
        {"Invalid coordinate configuration for CAD layer '%1': %2",
         "Недопустимая настройка координат для CAD-слоя '%1': %2"},
        {"CAD layer '%1' uses a different physical board size.",
         "CAD-слой '%1' использует другой физический размер платы."},
        {"Copper CAD layer '%1' has an unsupported side: %2",
         "Медный CAD-слой '%1' имеет неподдерживаемую сторону: %2"},
        {"CAD layer '%1' has unsupported Gerber metadata: type='%2', side='%3'.",
         "CAD-слой '%1' имеет неподдерживаемые данные Gerber: тип='%2', сторона='%3'."},
        {"Component instance '%1' references missing CAD layer '%2'.",
         "Экземпляр компонента '%1' ссылается на отсутствующий CAD-слой '%2'."},
        {"Component instance '%1' must be placed on a copper CAD layer.",
         "Экземпляр компонента '%1' должен быть размещён на медном CAD-слое."},
        {"Internal Gerber layer mapping failure for '%1'.", "Внутренняя ошибка сопоставления слоя Gerber для '%1'."},
        {"Generated Gerber document is invalid: %1", "Созданный документ Gerber недопустим: %1"},
        // Export nets.
        {"CAD object '%1' belongs to multiple electrical networks.",
         "CAD-объект '%1' принадлежит нескольким электрическим цепям."},
        {"Conflicting named copper in export: %1", "Конфликт имени цепи меди при экспорте: %1"},
        {"Conflicting confirmed electrical nets: %1 / %2", "Конфликт подтверждённых электрических цепей: %1 / %2"},
        // Copper areas, antipads, clearances and voids.
        {"GND plane requires a valid refill: %1 %2", "Плоскости GND нужна действительная перезаливка: %1 %2"},
        {"%1 is allowed only on a copper CAD layer.", "%1 допускается только на медном CAD-слое."},
        {"%1 has an empty or self-intersecting outline.", "%1 имеет пустой или самопересекающийся контур."},
        {"Cannot transform GND antipad.", "Не удалось преобразовать антипад GND."},
        {"Invalid copper clearance coordinates.", "Недопустимые координаты зазора меди."},
        {"Cannot transform copper void.", "Не удалось преобразовать вырез в меди."},
        // Apertures and object primitives.
        {"Skipped unfinished %1 on layer '%2'.", "Пропущен незавершённый объект %1 на слое '%2'."},
        {"Invalid size or rotation of %1.", "Недопустимый размер или поворот: %1."},
        {"Invalid corner radius of %1 on CAD layer '%2'.", "Недопустимый радиус скругления: %1 на CAD-слое '%2'."},
        {"Synchronized VIA link '%1' has an invalid canonical manufacturing center.",
         "У синхронизированной связи VIA '%1' недопустимый канонический производственный центр."},
        {"Synchronized VIA link '%1' differs by %2 mm from its MASTER center (allowed %3 mm). Correct the VIA pairing "
         "or layer synchronization.",
         "Синхронизированная связь VIA '%1' отклоняется от центра MASTER на %2 мм (допустимо %3 мм). Исправьте пары "
         "VIA "
         "или синхронизацию слоёв."},
        {"Invalid footprint PAD '%1' in component instance '%2'.",
         "Недопустимая площадка PAD '%1' в экземпляре компонента '%2'."},
        {"Invalid corner radius ratio for footprint PAD '%1' in component instance '%2'.",
         "Недопустимая доля радиуса скругления площадки PAD '%1' в экземпляре компонента '%2'."},
        {"Cannot transform footprint PAD '%1' because CAD layer '%2' has no valid calibration.",
         "Не удалось преобразовать площадку PAD '%1': у CAD-слоя '%2' нет действительной калибровки."},
        {"Cannot determine orientation of footprint PAD '%1' in component instance '%2'.",
         "Не удалось определить ориентацию площадки PAD '%1' в экземпляре компонента '%2'."},
        {"Cannot transform orientation of footprint PAD '%1' in component instance '%2'.",
         "Не удалось преобразовать ориентацию площадки PAD '%1' в экземпляре компонента '%2'."},
        {"Cannot transform footprint PAD '%1' in component instance '%2'.",
         "Не удалось преобразовать площадку PAD '%1' в экземпляре компонента '%2'."},
        // The drill document and its checks.
        {"PTH/NPTH generation requires one Top Copper and one Bottom Copper CAD layer.",
         "Для PTH/NPTH нужны один CAD-слой Top Copper и один CAD-слой Bottom Copper."},
        {"VIA '%1' on CAD layer '%2' has no finished drill diameter. Complete the VIA drill data before export.",
         "У VIA '%1' на CAD-слое '%2' не задан конечный диаметр сверления. Дополните данные сверления VIA перед "
         "экспортом."},
        {"VIA '%1' on CAD layer '%2' has a finished drill diameter of %3 mm, which must be smaller than its %4 mm "
         "copper diameter.",
         "У VIA '%1' на CAD-слое '%2' конечный диаметр сверления %3 мм, а он должен быть меньше диаметра меди %4 мм."},
        {"Synchronized VIA link '%1' has different finished drill diameters across CAD layers.",
         "У синхронизированной связи VIA '%1' разные конечные диаметры сверления на CAD-слоях."},
        {"Synchronized VIA link '%1' differs by %2 mm across CAD layers (allowed %3 mm). Correct the VIA pairing or "
         "layer synchronization.",
         "Синхронизированная связь VIA '%1' расходится между CAD-слоями на %2 мм (допустимо %3 мм). Исправьте пары "
         "VIA или синхронизацию слоёв."},
        {"Mechanical NPTH holes require a calibrated Board Outline CAD layer.",
         "Для механических отверстий NPTH нужен откалиброванный CAD-слой Board Outline."},
        {"Invalid mechanical NPTH hole '%1'.", "Недопустимое механическое отверстие NPTH '%1'."},
        {"Component '%1' must belong to a copper CAD layer before drill export.",
         "Перед экспортом сверловки компонент '%1' должен находиться на медном CAD-слое."},
        {"No board coordinate configuration for component layer '%1'.",
         "Для слоя компонента '%1' нет настройки координат платы."},
        {"Invalid coordinate configuration for component layer '%1': %2",
         "Недопустимая настройка координат для слоя компонента '%1': %2"},
        {"The board size differs from the copper layers.", "Размер платы отличается от размера медных слоёв."},
        {"Footprint PAD '%1' has an invalid drill-to-copper diameter.",
         "У площадки PAD '%1' недопустимое соотношение сверления и меди."},
        {"Cannot transform MASTER contact of through VIA '%1'.",
         "Не удалось преобразовать контакт MASTER сквозной VIA '%1'."},
        {"Cannot transform footprint PAD '%1'.", "Не удалось преобразовать площадку PAD '%1'."},
        {"Generated drill document is invalid: %1", "Созданный документ сверловки недопустим: %1"},
        {"Drill generation requires at least two copper layers.", "Для сверловки нужны минимум два медных слоя."},
        {"Drill document has an invalid board size.", "В документе сверловки недопустимый размер платы."},
        {"A drill hole has an empty ID.", "У отверстия сверловки пустой идентификатор."},
        {"Duplicate drill hole ID: %1", "Повторяющийся идентификатор отверстия: %1"},
        {"Drill hole '%1' lies outside the board.", "Отверстие '%1' лежит за пределами платы."},
        {"Drill hole '%1' has an invalid finished diameter.", "У отверстия '%1' недопустимый конечный диаметр."},
        {"Drill hole '%1' has an invalid copper-layer span.", "У отверстия '%1' недопустимый диапазон медных слоёв."},
        {"Via drill '%1' must be plated.", "Отверстие VIA '%1' должно быть металлизированным."},
        {"Overlapping drill holes '%1' and '%2': center distance %3 mm, diameters %4 / %5 mm. Correct the source "
         "objects.",
         "Отверстия '%1' и '%2' перекрываются: расстояние между центрами %3 мм, диаметры %4 / %5 мм. Исправьте "
         "исходные объекты."},
        // The Excellon writer.
        {"Invalid drill document: %1", "Недопустимый документ сверловки: %1"},
        {"The drill document contains no PTH holes.", "В документе сверловки нет отверстий PTH."},
        {"The drill document contains no NPTH holes.", "В документе сверловки нет отверстий NPTH."},
        {"XNC output supports at most 99 drill tools.", "Формат XNC допускает не более 99 сверл."},
        {"ProjectId requires a valid GUID, project name and revision.",
         "Для ProjectId нужны действительный GUID, имя проекта и ревизия."},
        // Finished drills of VIAs.
        {"Finished drill diameter must be positive.", "Конечный диаметр сверления должен быть положительным."},
        {"The project contains VIA geometry with invalid copper or drill dimensions.",
         "В проекте есть VIA с недопустимыми размерами меди или сверления."},
        {"Finished drill diameter %1 mm is not smaller than every affected VIA copper diameter. Use a value below %2 "
         "mm.",
         "Конечный диаметр сверления %1 мм не меньше диаметра меди всех затронутых VIA. Укажите значение меньше %2 "
         "мм."},
        {"No CAD project is open.", "Проект CAD не открыт."},
        {"CAD layer '%1' is locked. Unlock it to fill the missing VIA drills.",
         "CAD-слой '%1' заблокирован. Разблокируйте его, чтобы заполнить недостающие сверления VIA."},
        {"Open a CAD layer on the canvas to fill the missing VIA drills.",
         "Откройте CAD-слой на канве, чтобы заполнить недостающие сверления VIA."},
        {"Finish the current drawing operation first.", "Сначала завершите текущую операцию рисования."},
        // Through-VIA stacks.
        {"Duplicate or empty physical through VIA ID: %1", "Повторяющийся или пустой идентификатор сквозной VIA: %1"},
        {"Through VIA '%1' has no valid MASTER contact.", "У сквозной VIA '%1' нет действительного контакта MASTER."},
        {"Through VIA '%1' references invalid copper layer '%2'.",
         "Сквозная VIA '%1' ссылается на недопустимый медный слой '%2'."},
        {"Through VIA '%1' has incorrect physical layer order at '%2'.",
         "У сквозной VIA '%1' неверный физический порядок слоёв на '%2'."},
        {"Through VIA '%1' has copper on passage layer '%2'.", "У сквозной VIA '%1' есть медь на слое прохода '%2'."},
        {"Through VIA '%1' has a stale member on passage layer '%2'.",
         "У сквозной VIA '%1' устаревший участник на слое прохода '%2'."},
        {"Through VIA '%1' needs exactly one contact on layer '%2'.",
         "Сквозной VIA '%1' нужен ровно один контакт на слое '%2'."},
        {"Through VIA '%1' has inconsistent copper or drill on layer '%2'.",
         "У сквозной VIA '%1' не согласованы медь или сверление на слое '%2'."},
        {"Through VIA '%1' is not aligned on layer '%2'.", "Сквозная VIA '%1' не совмещена на слое '%2'."},
        {"Through VIA '%1' has inconsistent member metadata on layer '%2'.",
         "У сквозной VIA '%1' не согласованы данные участника на слое '%2'."},
        {"Through VIA '%1' has extra contact members.", "У сквозной VIA '%1' лишние контактные участники."},
        {"Through VIA '%1' does not cover every physical copper layer. Recreate or update its layer stack before "
         "export.",
         "Сквозная VIA '%1' проходит не через все физические медные слои. Пересоздайте или обновите её стек слоёв "
         "перед экспортом."},
        {"Through VIA '%1': %2", "Сквозная VIA '%1': %2"},
        // Manufacturer rules and NPTH holes.
        {"Manufacturer profile '%1': VIA '%2' on layer '%3': %4",
         "Профиль изготовителя '%1': VIA '%2' на слое '%3': %4"},
        {"Manufacturer profile '%1': TRACE '%2' on layer '%3': %4",
         "Профиль изготовителя '%1': TRACE '%2' на слое '%3': %4"},
        {"finished drill %1 mm is below minimum %2 mm.", "конечное сверление %1 мм меньше минимума %2 мм."},
        {"finished drill %1 mm exceeds maximum %2 mm.", "конечное сверление %1 мм больше максимума %2 мм."},
        {"annular ring %1 mm is below minimum %2 mm.", "гарантийный поясок %1 мм меньше минимума %2 мм."},
        {"invalid finished drill or copper diameter.", "недопустимый диаметр сверления или меди."},
        {"cannot transform VIA center to board coordinates.", "не удалось перевести центр VIA в координаты платы."},
        {"copper-to-edge minimum %1 mm is not met. %2", "не выдержан минимум от меди до края %1 мм. %2"},
        {"invalid accepted TRACE width or centerline.", "недопустимая ширина или осевая линия TRACE."},
        {"cannot transform TRACE to board coordinates.", "не удалось перевести TRACE в координаты платы."},
        {"VIA copper/hole is outside board material or crosses Board Outline '%1' (edge distance %2 mm, radius %3 mm).",
         "Медь или отверстие VIA вне материала платы или пересекает Board Outline '%1' (расстояние до края %2 мм, "
         "радиус %3 мм)."},
        {"TRACE copper crosses or approaches Board Outline '%1' (edge distance %2 mm, required %3 mm).",
         "Медь TRACE пересекает Board Outline '%1' или подходит к нему (расстояние до края %2 мм, требуется %3 мм)."},
        {"TRACE centerline leaves board material or enters a cutout.",
         "Осевая линия TRACE выходит из материала платы или заходит в вырез."},
        {"Invalid TRACE centerline or width.", "Недопустимая осевая линия или ширина TRACE."},
        {"Invalid TRACE coordinate.", "Недопустимая координата TRACE."},
        {"Invalid VIA center or radius.", "Недопустимый центр или радиус VIA."},
        {"NPTH '%1' intersects copper '%2' on layer '%3'. Move the hole or copper before export.",
         "NPTH '%1' пересекает медь '%2' на слое '%3'. Переместите отверстие или медь перед экспортом."},
        // Derived solder-mask, paste and legend layers.
        {"Solder-mask expansion removes opening for %1 '%2' on layer '%3'.",
         "Расширение паяльной маски убирает окно для %1 '%2' на слое '%3'."},
        {"%1 silkscreen has no CAD artwork; the exported legend is empty.",
         "%1: у шелкографии нет CAD-рисунка; экспортируемый слой маркировки пуст."},
        {"%1 solder mask: %2 opening pairs leave less than %3 mm mask web. Review them before ordering.",
         "%1, паяльная маска: %2 пар окон оставляют перемычку маски меньше %3 мм. Проверьте их перед заказом."},
        {"Invalid %1 on CAD layer '%2'.", "Недопустимый объект %1 на CAD-слое '%2'."},
        {"Cannot transform %1.", "Не удалось преобразовать %1."},
    };
    // The view keeps the array's order, on which the choice between overlapping patterns depends,
    // and refers to static storage that outlives the call. Some pairs are clauses rather than
    // sentences: "Manufacturer profile '%1': VIA '%2' on layer '%3': %4" leaves %4 for a reason,
    // and "annular ring %1 mm is below minimum %2 mm." starts in lower case in both languages so
    // that it reads on after the colon. With 0.1 and 0.15 the clause says "annular ring 0.1 mm is
    // below minimum 0.15 mm.". Numbering starts again at %1 in each pair, so a clause's places are
    // independent of the outer pattern's.
    return pairs;
}

} // namespace Localization
