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
        {"Open the external Velmora ECU Programmer application",
         "Открыть внешнее приложение программатора Velmora ECU"},

        // Image Processing.
        {"Choose a synchronized Crop without moving the CAD geometry",
         "Выбрать синхронизированный Crop без переноса CAD-геометрии"},
        {"Suppress local specular highlights on the active Crop layer", "Подавить местные блики на активном слое Crop"},
        {"Improve contrast, color separation and detail on the active Crop layer",
         "Улучшить контраст, разделение цветов и детали на активном слое Crop"},
        {"Increase local contrast to reveal low-contrast markings and labels",
         "Повысить местный контраст, чтобы проявить бледные надписи и маркировку"},

        // Synchronization.
        {"Aligns the position, rotation and scale of CAD drawings by matching VIAs. After confirmation it updates "
         "the existing connections of trace ends to shared VIAs.",
         "Выравнивает положение, поворот и масштаб CAD-чертежей по соответствующим VIA. После подтверждения "
         "обновляет существующие соединения концов дорожек с общими VIA."},

        // CAD Tools.
        {"Remove copper by points", "Удалить медь по точкам"},
        {"Separation shovel — straight cut", "Лопатка — прямой разрыв"},
        {"Separation shovel — spline", "Лопатка — сплайн"},
        {"Copper CAD layer: pick the points of the cut; Enter finishes, Esc cancels. TRACEs, pads and VIAs are not "
         "cut.",
         "Медный CAD-слой: укажите точки разрыва, Enter завершает, Esc отменяет. TRACE, площадки и VIA не "
         "разрезаются."},
        {"Fine rotation of the layer around one of five fixed points",
         "Точный поворот слоя вокруг одной из пяти фиксированных точек"},
        {"Fine canvas alignment: scale and offset in X/Y", "Точная подгонка канвы: масштаб и сдвиг по X/Y"},
        {"Makes the active synchronized layer the reference coordinate system. The layers stay aligned to each "
         "other.",
         "Назначает активный синхронизированный слой опорной системой координат. Взаимное совмещение слоёв "
         "сохраняется."},
        {"Center and four guides", "Центр и четыре ориентира"},
        {"Show or hide the image center and four corner guides",
         "Показать или скрыть центр изображения и четыре угловых ориентира"},

        // Draw Tools.
        {"Thermal / power VIA field…", "Поле тепловых / силовых переходов…"},
        {"VIA field", "Поле VIA"},
        {"A grid of physical VIAs inside a rectangle, a circle or several areas. Preview and a single undo.",
         "Сетка физических VIA внутри прямоугольника, круга или нескольких областей. Предпросмотр и одна отмена."},
        {"Create a row of VIAs from the selected source VIA. The count includes the source VIA; the step is set "
         "between centers in millimeters.",
         "Создать ряд VIA от выбранной исходной VIA. Количество включает исходную VIA; шаг задаётся между "
         "центрами в миллиметрах."},
        {"Create rows and columns of VIAs from the selected source VIA.",
         "Создать строки и столбцы VIA от выбранной исходной VIA."},
        {"Create a full circle or an arc of VIAs from the selected source VIA.",
         "Создать полный круг или дугу от выбранной исходной VIA."},
        {"Grab a Trace node with the left button, move it and release.",
         "Захватите узел Trace левой кнопкой, переместите и отпустите."},
        {"Sharp corner, chamfer or rounding of the selected trace, with a preview.",
         "Острый угол, фаска или скругление выбранной дорожки с предпросмотром."},
        {"Hold the left button on the first corner and drag to the opposite corner. Creates a separate filled "
         "copper area.",
         "Зажмите ЛКМ на первом углу и протяните до противоположного угла. Создаёт отдельную заполненную область "
         "меди."},
        {"The left button adds vertices. A click on the first vertex or Enter closes and accepts the area; Esc "
         "cancels.",
         "ЛКМ добавляет вершины. Щелчок по первой вершине или Enter замыкает и принимает область; Esc отменяет."},
        {"Select a copper area, grab a corner handle with the left button, move it and release.",
         "Выберите область меди, захватите угловой маркер ЛКМ, переместите и отпустите."},
        {"Recalculates the project's TRACE ↔ TRACE, TRACE ↔ PAD, TRACE ↔ placed component PAD and TRACE ↔ VIA "
         "connections and the contacts of copper areas with TRACE/PAD/VIA.",
         "Пересчитывает проектные связи TRACE ↔ TRACE, TRACE ↔ PAD, TRACE ↔ PAD установленного компонента, "
         "TRACE ↔ VIA и контакты области меди с TRACE/PAD/VIA."},
        {"Shows unconnected ends, free PADs/VIAs and possible crossings without a connection. The check runs on "
         "request.",
         "Показывает неподключённые концы, свободные PAD/VIA и возможные пересечения без соединения. Проверка "
         "запускается вручную."},
        {"Confirmed copper becomes brighter; breaks are shown in red, ambiguous contacts in yellow, a possible "
         "merge of independent nets by a copper area in pink.",
         "Подтверждённая медь становится ярче; красным показываются разрывы, жёлтым — неоднозначные контакты, "
         "розовым — возможное объединение независимых цепей областью меди."},
        {"Visual guides for fine alignment of synchronized layers. They are not saved in the project and not "
         "exported to CAD/Gerber.",
         "Визуальные ориентиры для точной подгонки синхронизированных слоёв. Не сохраняются в проекте и не "
         "экспортируются в CAD/Gerber."},
        {"Footprint generator / editor…", "Генератор / редактор футпринтов…"},
        {"Create an SMD footprint and save it to the library", "Создать SMD-футпринт и сохранить в библиотеку"},
        {"Region snapshot / component search…", "Снимок участка / поиск компонента…"},
        {"Select a region with the mouse: snapshot to the clipboard, PNG or search by photo",
         "Выделить участок мышью: снимок в буфер, PNG или поиск по фото"},

        // Electrical circuits.
        {"Show continuation through resistors (DC)", "Показывать продолжение через резисторы (DC)"},
        {"For the selected contact, also highlights the nets beyond assigned two-pin resistors. Copper nets are "
         "not merged; capacitors stay a break. No voltage is calculated.",
         "Для выбранного контакта подсвечивает также цепи через назначенные двухвыводные резисторы. Медные сети "
         "не объединяются; конденсаторы остаются разрывом. Напряжение не рассчитывается."},

        // Canvas Tools toolbar.
        {"Show the image tools on the toolbar", "Показать инструменты изображения на панели"},
        {"Collapse the image tools into a menu", "Свернуть инструменты изображения в меню"},
        {"Through components", "Через коммутацию"},
        {"Assign the selected footprint as a resistor (DC)", "Назначить выбранный футпринт резистором (DC)"},
        {"Explicitly mark the selected two-pin footprint for path display. A library component is not assigned "
         "automatically.",
         "Явно отметить выбранный двухвыводный футпринт для просмотра пути. Библиотечный компонент не назначается "
         "автоматически."},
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
        {"VIA pattern: click to repeat the last type, arrow for linear, rectangular and circular patterns.",
         "Массив VIA: основная часть повторяет последний тип, стрелка открывает линейный, прямоугольный и "
         "круговой массивы."},
    };
    return pairs;
}

} // namespace Localization
