#include "phrasepairs.h"

namespace Localization {

// Texts shown by the manufacturing subsystem, English first. Add a pair for every text a user sees that is neither in
// the catalogue nor in the translator's own table. The first pair whose shape fits a text translates it, so a pair
// with a longer fixed part comes before a shorter one that would fit the same text. Notes that the engine writes in
// both languages at once ("Ручное соединение разных цепей / Manual net conflict: ") stay as they are.
std::span<const PhrasePair> manufacturingPhrasePairs() {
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
        {"Invalid %1 on CAD layer '%2'.", "Недопустимый объект %1 на CAD-слое '%2'."},
        {"Cannot transform %1.", "Не удалось преобразовать %1."},
    };
    return pairs;
}

} // namespace Localization
