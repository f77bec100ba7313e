#include "phrasepairs.h"

namespace Localization {

// Texts shown by the canvas subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> canvasPhrasePairs() {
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
    };
    return pairs;
}

} // namespace Localization
