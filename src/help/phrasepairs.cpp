/*
 * Supplies the phrase pairs shared between parts of the program and puts interface texts into the
 * current language. The data side returns views of static tables: the shared pairs, and a list of
 * functions that yield the pairs of the subsystems; layer names are looked up through both. The
 * language side asks the installed translator: interfaceText passes a text to translateText as a
 * whole and then, if needed, line by line, while pick chooses between two texts given on the spot.
 */
#include "phrasepairs.h"

#include "applicationmenutranslator.h"
#include "uitextcatalog.h"

namespace Localization {

// Texts of menus, trees and commands that several parts of the program share, searched right after the
// catalogue.
std::span<const PhrasePair> phrasePairs() {
    // Static, because the returned span only points at the rows. The lookup in roleText compares
    // whole texts in both columns and takes the first match, so "CAD — Верхняя медь" turns into
    // "CAD — Top Copper" through the row for that role. A text that stands in two rows resolves to
    // the earlier one.
    static constexpr PhrasePair pairs[] = {
        {"Copper void — circle", "Пустая площадь — круг"},
        {"Copper void — rectangle", "Пустая площадь — прямоугольник"},
        {"Copper void — polygon", "Пустая площадь — многоугольник"},
        {"Project recovery...", "Сохранение и восстановление проекта..."},
        {"Replace photo under CAD...", "Заменить фото под CAD..."},
        {"Rebuild Board Outline from photo...", "Board Outline — пересоздать по фото…"},
        {"Edit Board Outline...", "Board Outline — редактор контура…"},
        {"Silkscreen — text and outlines...", "Шелкография — текст и контуры…"},
        {"Exit CAD", "Выйти из CAD"},
        {"Image tools", "Инструменты изображения"},
        {"Photo under CAD", "Фото под CAD"},
        {"Choose or replace photo...", "Выбрать или заменить фото…"},
        {"Offset and step...", "Смещение и шаг…"},
        {"Rotate around five points...", "Поворот по пяти точкам…"},
        {"Step, px", "Шаг, px"},
        {"Step, °", "Шаг, °"},
        {"Pivot point", "Опорная точка"},
        {"Center", "Центр"},
        {"Top left", "Левый верх"},
        {"Top right", "Правый верх"},
        {"Bottom right", "Правый низ"},
        {"Bottom left", "Левый низ"},
        {"Linear pattern...", "Линейный массив..."},
        {"Rectangular pattern...", "Прямоугольный массив..."},
        {"Circular pattern...", "Круговой массив..."},
        {"Temporary synchronization guides", "Временные ориентиры синхронизации"},
        {"VIA patterns", "Массив VIA"},
        {"Outline / cutouts / NPTH", "Контур / вырезы / NPTH"},
        {"Image tools: calibration, center, rotation and mirror",
         "Инструменты изображения: калибровка, центр, поворот и зеркало"},
        {"Photo under CAD: choose, move and rotate", "Фото под CAD: выбор, сдвиг и поворот"},
        {"Board outline: vertices, rounded corners, chamfers and dimensions",
         "Контур платы: вершины, скругление, срез угла и размеры"},
        {"Cursor: cancel current grabs and return to selection",
         "Курсор: отменить все текущие захваты и вернуться к выбору"},
        {"Show or hide the movable loupe for the selected VIA", "Показать или скрыть перемещаемую лупу выбранной VIA"},
        {"Circle with crosshair...", "Круг с прицелом..."},
        {"Square with crosshair...", "Квадрат с прицелом..."},
        {"Remove active layer guide", "Удалить ориентир активного слоя"},
        {"Remove all temporary guides", "Удалить все временные ориентиры"},
        {"Designate active layer MASTER", "Назначить активный слой MASTER"},
        {"Rebuild electrical connections", "Обновить электрические соединения"},
        {"Audit electrical networks...", "Проверить электрические цепи..."},
        {"Show electrical connectivity", "Показывать состояние электрических связей"},
        {"Copy", "Копировать"},
        {"Cut", "Вырезать"},
        {"Paste", "Вставить"},
        {"Delete", "Удалить"},
        {"Undo", "Отменить"},
        {"Redo", "Повторить"},
        {"Canvas Tools", "Инструменты канвы"},
        {"PCB Drawing", "Рисование PCB"},
        {"Trace", "Дорожка"},
        {"Pad", "Площадка"},
        {"Via", "VIA"},
        {"Copper Area", "Область меди"},
        {"CAD object", "Объект CAD"},
        {"component", "компонент"},
        {"footprint", "посадочное место"},
        {"Images", "Изображения"},
        {"Layers", "Слои"},
        {"Working copies", "Рабочие копии"},
        {"Crop layers", "Слои Crop"},
        {"CAD layers", "Слои CAD"},
        {"Clean PCB", "Чистая PCB"},
        {"(no working copies)", "(нет рабочих копий)"},
        {"(no crop layers)", "(нет слоёв Crop)"},
        {"(no CAD layers)", "(нет слоёв CAD)"},
        {"Top Copper", "Верхняя медь"},
        {"Bottom Copper", "Нижняя медь"},
        {"Top Silkscreen", "Верхняя шелкография"},
        {"Bottom Silkscreen", "Нижняя шелкография"},
        {"Board Outline", "Контур платы"},
        {"Drill", "Сверловка"},
        {"Manufacturer rules: not set", "Правила изготовителя: не заданы"},
        {"Apply", "Принять"},
        {"Cancel", "Отмена"},
    };
    return pairs;
}

// Holds functions, not rows: a table is fetched when the search reaches it. roleText tries these
// after the shared pairs and stops at the first match, so the order decides between tables that
// contain the same text.
std::span<const PhraseTable> subsystemPhraseTables() {
    static constexpr PhraseTable tables[] = {
        appPhrasePairs,        modelPhrasePairs,         canvasPhrasePairs,  imagesPhrasePairs,
        alignmentPhrasePairs,  editingPhrasePairs,       copperPhrasePairs,  viasPhrasePairs,
        electricalPhrasePairs, manufacturingPhrasePairs, outlinePhrasePairs, silkscreenPhrasePairs,
        boardviewPhrasePairs,  libraryPhrasePairs,       helpPhrasePairs,
    };
    return tables;
}

// English stands for two cases, an interface not set to Russian and no translator at all; callers
// that must keep texts untouched without a translator check installedTranslator themselves.
int currentLanguage() {
    const ApplicationMenuTranslator *translator = installedTranslator();
    return translator && translator->language() == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
}

QString interfaceText(const QString &text) {
    // Without a translator (a dialog used on its own) texts stay as they were written.
    if (!installedTranslator())
        return text;
    const int language = currentLanguage();
    const QString whole = translateText(text, language);
    // An unchanged result is taken to mean that the text is not known as a whole. Only then, and
    // if it has several lines, are the lines tried one by one.
    if (whole != text || !text.contains(QLatin1Char('\n')))
        return whole;
    // Empty lines survive the split, so joining restores the same line breaks. Lines are looked up
    // separately, so a translated line may stand beside one left as it was.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = translateText(line, language);
    return lines.join(QLatin1Char('\n'));
}

// Needs no table entry. Without a translator it gives the English text, whereas interfaceText
// returns its input unchanged.
QString pick(const char *english, const char *russian) {
    return QString::fromUtf8(currentLanguage() == kLanguageRussian ? russian : english);
}

} // namespace Localization
