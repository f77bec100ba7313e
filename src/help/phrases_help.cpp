#include "phrasepairs.h"

namespace Localization {

// Texts shown by the help subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
//
// The help centre, the guide and the About dialog set their own texts by language. What the translator needs
// from here are the menu entries, submenu titles, toolbar texts and tool tips of the main window that are
// written in one language where they are built and have no catalogue id, so that a switch of the interface
// language leaves none of them in the other language.
std::span<const PhrasePair> helpPhrasePairs() {
    static constexpr PhrasePair pairs[] = {
        // Menu bar.
        {"Electrical circuits", "Электрические цепи"},

        // Help menu: the edition's name stays a name in both languages.
        {"Ostrel edition and support", "Версия Ostrel и поддержка"},

        // Image Processing.
        {"Choose a synchronized Crop without moving the CAD geometry",
         "Выбрать синхронизированный Crop без переноса CAD-геометрии"},
        {"Improve contrast, color separation and detail on the active Crop layer",
         "Улучшить контраст, разделение цветов и детали на активном слое Crop"},

        // Synchronization.

        // CAD Tools.
        {"Remove copper by points", "Удалить медь по точкам"},

        // Draw Tools.
        {"Thermal / power VIA field…", "Поле тепловых / силовых переходов…"},
        {"VIA field", "Поле VIA"},
        {"Create rows and columns of VIAs from the selected source VIA.",
         "Создать строки и столбцы VIA от выбранной исходной VIA."},
        {"Footprint generator / editor…", "Генератор / редактор футпринтов…"},
        {"Create an SMD footprint and save it to the library", "Создать SMD-футпринт и сохранить в библиотеку"},
        {"Region snapshot / component search…", "Снимок участка / поиск компонента…"},

        // Electrical circuits.
        {"Show continuation through resistors (DC)", "Показывать продолжение через резисторы (DC)"},

        // Canvas Tools toolbar.
        {"Show the image tools on the toolbar", "Показать инструменты изображения на панели"},
        {"Assign the selected footprint as a resistor (DC)", "Назначить выбранный футпринт резистором (DC)"},
        {"Clear the resistor assignment", "Снять назначение резистора"},
        {"Path through components: resistors are available, other components are in development.",
         "Путь через элементы: резисторы доступны, другие элементы в разработке."},
        {"Path through two-pin resistors is on. Other components are in development.",
         "Путь через двухвыводные резисторы включён. Другие элементы в разработке."},

        // Context menus of the project tree and the canvas, where they are written in Russian only.
        {"Solder mask settings...", "Параметры паяльной маски..."},
        {"Properties", "Свойства"},
        {"Function / comment…", "Функция / комментарий…"},
        {"Copper area — contacts and clearances...", "Медная область — контакты и зазоры / Copper contacts..."},

        // PCB Drawing toolbar.
    };
    return pairs;
}

} // namespace Localization
