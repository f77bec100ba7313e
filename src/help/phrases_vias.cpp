/*
 * Supplies the English and Russian wording for through VIAs that span several copper layers. The
 * entries run from carrying a centre between layers, through placing by click, moving, stack
 * editing and arrays, to the clearance of a passage and detaching a layer. Most of them are
 * refusals that name the condition that failed, and several add what the user should do next. The
 * function returns a view of one constant array fixed at compile time, so a call does no set-up
 * and no copying.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the vias subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> viasPhrasePairs() {
    // The first entry is a frame: %1 and %2 describe the layer and %3 takes the reason. The
    // lower-case entries after it are worded to stand in %3 and bring their own full stop, which
    // is why the frame has none. Their markers start again at %1, so a reason has to be filled in
    // before it enters the frame, or its %1 would mix with the layer's. In the canvas entry, %1
    // and %2 are the centre, %3 and %4 the X limits, %5 and %6 the Y limits. The brackets are
    // half-open: with X [0; 800), a centre at 0 is inside and one at 800 is outside.
    static constexpr PhrasePair pairs[] = {
        // Carrying a VIA centre between copper layers.
        {"Layer “%1” [%2]: %3", "Слой «%1» [%2]: %3"},
        {"is not in the common group of copper layers.", "не входит в общую группу медных слоёв."},
        {"invalid alignment transform; check the synchronization.",
         "некорректное преобразование совмещения; проверьте синхронизацию."},
        {"no valid calibration of the layer or of the source “%1”.",
         "не задана корректная калибровка слоя или источника «%1»."},
        {"scale does not match the common calibration “%1”: %2 and %3 mm per group pixel. Run the common calibration.",
         "масштаб не совпадает с общей калибровкой «%1»: %2 и %3 мм/пиксель группы. Выполните общую калибровку."},
        {"the VIA coordinates cannot be computed.", "не удалось вычислить координаты VIA."},
        {"the bounds of the new photo cannot be determined: %1", "не удалось определить границы нового фото: %1"},
        {"the VIA centre (%1; %2 px) lies outside the canvas including the photo: X [%3; %4), Y [%5; %6) px. Check "
         "the place and the alignment.",
         "центр VIA (%1; %2 px) выходит за границы канвы с учётом фото: X [%3; %4), Y [%5; %6) px. Проверьте место "
         "установки и совмещение."},
        // Placement by click.
        {"Several through VIAs are near. Zoom in and pick the centre you mean.",
         "Рядом несколько сквозных VIA. Увеличьте масштаб и выберите нужный центр."},
        {"The layer is locked.", "Слой заблокирован."},
        {"Several VIAs on the opposite side are near. Zoom in and pick the exact centre.",
         "Рядом несколько VIA на противоположной стороне. Увеличьте масштаб и выберите точный центр."},
        {"The active layer already has a VIA of this link or another VIA nearby. Check the existing pad.",
         "На активном слое уже есть VIA этой связи или другая VIA рядом. Проверьте существующую площадку."},
        {"To restore the VIA, use a pad larger than the existing drill; check the hole diameter on the opposite side.",
         "Для восстановления VIA задайте площадку больше существующего сверления; проверьте диаметр отверстия на "
         "противоположной стороне."},
        {"The old VIA link has mismatching centres, diameters or repeated pads. Check the link before restoring.",
         "Старая связь VIA имеет несовпадающие центры, диаметры или повторные площадки. Проверьте связь перед "
         "восстановлением."},
        {"A through VIA needs exactly one TOP Copper and one BOTTOM Copper layer in the group.",
         "Для сквозной VIA нужна ровно одна TOP Copper и одна BOTTOM Copper в группе."},
        {"On INNER pick the centre of an existing through VIA. Place a new VIA on TOP or BOTTOM.",
         "На INNER выберите центр существующей сквозной VIA. Новую VIA установите на TOP или BOTTOM."},
        {"Inner copper layers must have unique physical numbers.",
         "Внутренние медные слои должны иметь уникальные физические номера."},
        {"TOP or BOTTOM is locked. No through VIA was created.",
         "TOP или BOTTOM заблокирован. Сквозная VIA не создана."},
        {"There is already a VIA at this place. Select it; no second hole was created.",
         "В месте установки уже есть VIA. Выберите её; второй проход не создан."},
        // Move, stack edit, array element.
        {"The reference layer of the through VIA is missing.", "Опорный слой сквозной VIA отсутствует."},
        {"A layer of the through VIA is missing: %1", "Слой сквозной VIA отсутствует: %1"},
        {"A linked layer is missing or locked.", "Связанный слой отсутствует или заблокирован."},
        {"A contact of the through VIA is missing.", "Контакт сквозной VIA отсутствует."},
        {"Through VIA not found.", "Сквозная VIA не найдена."},
        {"The editor does not change the set of physical layers.", "Редактор не изменяет состав физических слоёв."},
        {"The order of physical layers cannot be changed here.", "Порядок физических слоёв изменять здесь нельзя."},
        {"Layer %1 is missing or locked.", "Слой %1 отсутствует или заблокирован."},
        {"Check the calibration and the bounds of layer %1.", "Проверьте калибровку и границы слоя %1."},
        {"Duplicated VIA contact on layer %1.", "Дублированный контакт VIA в слое %1."},
        {"The reference contact of a physical VIA cannot become a passage.",
         "Опорный контакт физической VIA нельзя сделать проходом."},
        {"Source through VIA not found.", "Исходная сквозная VIA не найдена."},
        {"A layer of the through VIA is missing or locked: %1", "Слой сквозной VIA отсутствует или заблокирован: %1"},
        {"The through-VIA array overlaps an existing VIA on layer “%1”.",
         "Массив сквозных VIA пересекается с существующей VIA на слое «%1»."},
        {"No contact of the source VIA is listed for layer “%1”.", "Не найден контакт исходной VIA на слое «%1»."},
        {"The contact of the source VIA is missing on layer “%1”.", "На слое «%1» отсутствует контакт исходной VIA."},
        {"The through-VIA array has no contact on the active and the MASTER layer.",
         "Массив сквозных VIA не содержит контакта на активном и MASTER-слое."},
        // Passage clearance.
        {"No reference VIA centre for the clearance check.", "Нет опорного центра VIA для проверки зазора."},
        {"Invalid passage layer: %1", "Некорректный слой прохода: %1"},
        {"%1 [%2]: the VIA passage meets copper %3 or its clearance (%4 mm).",
         "%1 [%2]: проход VIA пересекает медь %3 или её зазор (%4 мм)."},
        {"The first 30 conflicts are shown.", "Показаны первые 30 конфликтов."},
        // Layer detach.
        {"Unlock the layers of the linked through VIAs first.", "Сначала разблокируйте слои связанных сквозных VIA."},
    };
    // As the array is constexpr, an entry that is not a constant expression fails to compile, so
    // text built at run time cannot be added here. It must also stay static, because the span
    // refers to the array after the function has returned. Near twins in the table are separate
    // messages and should not be merged: "A layer of the through VIA is missing: %1" speaks of
    // absence alone, while the one ending in "missing or locked: %1" covers a locked layer too.
    // The 30 in the conflict notice is fixed text in both languages, so a different cut-off means
    // changing both halves.
    return pairs;
}

} // namespace Localization
