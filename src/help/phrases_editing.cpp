/*
 * Holds the wording for object annotations, trace corner edits, outline limits, undo and redo
 * refusals, VIA arrays, paste and pad moves, and the SMD pad dialog. Much of it explains why an
 * edit was refused, and those sentences name the condition the user must restore, such as an
 * unlocked layer or a finished operation. The function makes none of these checks; it returns the
 * constant pairs and the editing code picks the one that fits. A changed condition there therefore
 * needs its sentence changed here in both languages.
 */
#include "phrasepairs.h"

namespace Localization {

// Texts shown by the editing subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> editingPhrasePairs() {
    // Marker meaning differs between similar rows. In the first outline row %1 is the limit; in
    // the next %1 is the present count and %2 the limit, so 300 and 200 read "has 300 vertices"
    // and "at most 200 vertices". Swapping the arguments would still produce a fluent but false
    // sentence. A corner message filled with 3, 0.5 and 0.2 reads "Corner 3 is too short for 0.5
    // mm. Maximum: 0.2 mm." Seven pad dialog rows, from "Rectangle / Прямоугольный" to "Rotation /
    // Поворот:", have identical halves, so the bilingual text stays the same whichever half is
    // taken.
    static constexpr PhrasePair pairs[] = {
        // The object annotation dialog.
        {"Properties — function and comment", "Свойства — функция и комментарий"},
        {"The object's purpose is an explanatory label. The electrical net and contacts do not change.",
         "Назначение объекта — поясняющая подпись. Электрическая цепь и контакты не меняются."},
        {"Function", "Функция"},
        {"Name / comment", "Название / комментарий"},
        {"Output to the router; sensor signal; MOSFET control…", "Выход на роутер; сигнал датчика; управление MOSFET…"},
        {"You can type your own function. NOTE — comment only; an empty function hides the label.",
         "Можно ввести свою функцию. NOTE — только комментарий; пустая функция — скрыть подпись."},
        // Trace corners.
        {"Trace requires at least one internal corner.", "У трассы должен быть хотя бы один внутренний угол."},
        {"The selected Trace corner is invalid.", "Выбранный угол трассы недопустим."},
        {"Calibrate the CAD layer before editing corners.", "Откалибруйте CAD-слой перед правкой углов."},
        {"Trace width must be greater than zero for automatic rounding.",
         "Для автоматического скругления ширина трассы должна быть больше нуля."},
        {"Corner size must be greater than zero.", "Размер угла должен быть больше нуля."},
        {"Corner %1 has a segment that is too short.", "У угла %1 слишком короткий сегмент."},
        {"Corner %1 cannot be rounded safely.", "Угол %1 нельзя безопасно скруглить."},
        {"Corner %1 is too short for %2 mm. Maximum: %3 mm.", "Угол %1 слишком короткий для %2 мм. Максимум: %3 мм."},
        {"Corner %1 has no stable arc center.", "У угла %1 нет устойчивого центра дуги."},
        {"The selected Trace contains no editable corner.", "В выбранной трассе нет углов для правки."},
        {"Select an editable Trace first.", "Сначала выберите редактируемую трассу."},
        // Outline limits.
        {"A copper area outline holds at most %1 vertices. Finish the outline or start a new area.",
         "Контур медной области может содержать не более %1 вершин. Завершите контур или начните новую область."},
        {"This copper area has %1 vertices; vertices can be dragged on outlines of at most %2 vertices.",
         "У этой медной области %1 вершин; перетаскивать вершины можно у контуров не более чем из %2 вершин."},
        // Undo and multi-layer VIA transactions.
        {"Undo is not possible: layer “%1” is locked or deleted.",
         "Отмена невозможна: слой «%1» заблокирован или удалён."},
        {"Redo is not possible: layer “%1” is locked or deleted.",
         "Повтор невозможен: слой «%1» заблокирован или удалён."},
        {"Finish the current operation and select a through VIA.",
         "Завершите текущую операцию и выберите сквозную VIA."},
        {"No valid field preview", "Нет проверенного поля."},
        {"Project changed. Reopen and validate the field", "Проект изменился. Повторите проверку поля."},
        {"A field layer was removed or locked.", "Слой поля удалён или заблокирован."},
        {"No editable CAD project is active.", "Нет активного редактируемого CAD-проекта."},
        {"The VIA pattern transaction is invalid.", "Транзакция массива VIA недопустима."},
        {"The source VIA no longer exists.", "Исходная VIA больше не существует."},
        {"The pattern ID already exists.", "Массив с таким ID уже существует."},
        {"Generated VIA IDs or project references are invalid.", "ID созданных VIA или ссылки проекта недопустимы."},
        {"A through-VIA array needs the project's layers.", "Для массива сквозных VIA нужен контекст слоёв проекта."},
        {"The layer contacts of the VIA array could not be formed.",
         "Не удалось сформировать межслойные контакты массива VIA."},
        {"Invalid through-VIA array: %1", "Недопустимый массив сквозных VIA: %1"},
        {"The atomic change of the VIA array could not be prepared.",
         "Не удалось подготовить атомарное изменение массива VIA."},
        // Property edits, paste, pad move and the commits of the outline, void and silkscreen editors.
        {"Finish the current operation before changing the VIA.", "Завершите текущую операцию перед изменением VIA."},
        {"Finish drawing and select a copper area.", "Завершите рисование и выберите медную область."},
        {"Copper areas and copper voids can only be pasted onto a copper layer.",
         "Медные области и вырезы меди можно вставить только на медный слой."},
        {"Select an SMD pad on an editable CAD layer.", "Выберите SMD-площадку на редактируемом CAD-слое."},
        {"No other unlocked CAD layer is available.", "Другого незаблокированного CAD-слоя нет."},
        {"Destination synchronization transform is invalid.",
         "Преобразование синхронизации целевого слоя недопустимо."},
        {"Select an editable copper layer and finish drawing.",
         "Выберите редактируемый медный слой и завершите рисование."},
        {"Invalid or duplicate copper void.", "Недопустимый или повторяющийся вырез меди."},
        // The SMD pad tool dialog. It is built in the interface language; the Russian texts keep the English word
        // in front. Where the English word is paired elsewhere already, the Russian text stands for itself.
        {"SMD PAD", "SMD PAD / Контактная площадка"},
        {"Shape:", "Shape / Форма:"},
        {"Corner radius:", "Corner radius / Радиус:"},
        {"Pin number:", "Pin number / Контакт:"},
        {"e.g. 1, G, A1", "например: 1, G, A1"},
        {"Left click places a PAD; right click before placing turns it by 90°; Esc cancels the tool.",
         "ЛКМ — установить PAD; ПКМ до установки — повернуть на 90°; Esc — отменить инструмент."},
        {"Rectangle / Прямоугольный", "Rectangle / Прямоугольный"},
        {"Rounded / Скруглённый", "Rounded / Скруглённый"},
        {"Oval / Овальный", "Oval / Овальный"},
        {"Round / Круглый", "Round / Круглый"},
        {"Width / Ширина:", "Width / Ширина:"},
        {"Height / Высота:", "Height / Высота:"},
        {"Rotation / Поворот:", "Rotation / Поворот:"},
        // Deleting a VIA of a through VIA.
        {"A linked layer is missing or locked.", "Связанный слой отсутствует или заблокирован."},
    };
    // The element type of the span is const, so a caller can read the rows but cannot patch a
    // translation through the view; a different wording has to be entered in the table. Rows come
    // out in the order written above, with the section comments leaving no trace in the data. Code
    // that needs a certain pair should find it by its text and not by its index, because a row
    // inserted in the middle shifts all the rows after it.
    return pairs;
}

} // namespace Localization
