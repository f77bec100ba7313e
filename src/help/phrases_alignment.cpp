/*
 * Supplies two English–Russian tables to the translator: the alignment texts, written out by hand,
 * and the layer role names, copied from the rows of ManufacturingLayers::roles(). The first is
 * fixed at compile time; the second is put together on the first call and then kept. Both
 * functions return a view of data with static storage, so callers own nothing, free nothing and
 * get the same pairs on each call. The two share no state and can be called in either order. An
 * alignment text is edited here, while a role name has to be changed in the table of manufacturing
 * layers.
 */
#include "phrasepairs.h"

#include "manufacturinglayers.h"

#include <vector>

namespace Localization {

// Texts shown by the alignment subsystem, English first. Add a pair for every text a user sees that is neither in the
// catalogue nor in the translator's own table.
std::span<const PhrasePair> alignmentPhrasePairs() {
    // The English member is the key a shown text is compared with, so its punctuation counts: some
    // entries end in three dots, others in the single character "…". Reword a message where it is
    // shown and here together. Both members need the same placeholder numbers, as "Scale: 1.002×
    // (100.2%)." fills %1 with 1.002 and %2 with 100.2, the last % being plain text. Adjacent
    // literals join into one string, so a lost comma between the members still compiles, gluing
    // both texts into english and leaving russian null. Being constexpr, the table needs no
    // construction at run time.
    static constexpr PhrasePair pairs[] = {
        // The photo-underlay toolbar.
        {"Photo under CAD", "Фото под CAD"},
        {"Photo under CAD: choose, move and rotate", "Фото под CAD: выбор, смещение и поворот"},
        {"Choose or replace photo...", "Выбрать или заменить фото…"},
        // Why a replacement photo cannot lie under a CAD layer.
        {"Select a CAD drawing layer first.", "Сначала выберите CAD-чертёж."},
        {"Select a synchronized Crop photo.", "Выберите синхронизированное фото Crop."},
        {"The selected Crop photo is unavailable or invalid.", "Выбранное фото Crop недоступно или повреждено."},
        {"Synchronize the new Crop with the CAD layer first.", "Сначала синхронизируйте новый Crop с CAD-слоем."},
        {"Saved photo fit is invalid: %1", "Сохранённая подгонка фото недействительна: %1"},
        {"The manual photo shift is invalid or too large.", "Ручной сдвиг фото недопустим или слишком велик."},
        {"The manual photo rotation or pivot is invalid.", "Ручной поворот фото или его опорная точка недопустимы."},
        {"The synchronized photo collapses to an invalid size.",
         "Синхронизированное фото сжимается до недопустимого размера."},
        {"The photo transform has invalid coordinates.", "Преобразование фото даёт недопустимые координаты."},
        {"The photo fit has a projection pole inside the image.", "У подгонки фото полюс проекции внутри снимка."},
        {"The photo synchronization transform is not invertible.", "Преобразование синхронизации фото необратимо."},
        {"No replacement photo is selected.", "Сменное фото не выбрано."},
        {"Select a Board Outline CAD layer first.", "Сначала выберите CAD-слой контура платы (Board Outline)."},
        {"Several CAD drawings match the Board Outline photo.",
         "Фото контура платы соответствуют несколько CAD-чертежей."},
        {"Several replacement photos are available. Select a photo for Board Outline explicitly.",
         "Доступно несколько сменных фото. Выберите фото для Board Outline явно."},
        {"Board Outline synchronization is not invertible.", "Синхронизация Board Outline необратима."},
        {"Choose or align the replacement photo with the active CAD layer",
         "Выбрать или подогнать сменное фото под активный CAD-слой"},
        {"Offset and step...", "Смещение и шаг…"},
        {"Step, px", "Шаг, px"},
        {"Move only the replacement photo under CAD by the specified pixels",
         "Сдвинуть только сменное фото под CAD на заданное число пикселей"},
        {"Precise replacement-photo offset in CAD canvas pixels", "Точное смещение сменного фото в пикселях CAD-канвы"},
        {"Rotate around five points...", "Поворот по пяти точкам…"},
        {"Pivot point", "Опорная точка"},
        {"Center", "Центр"},
        {"Top left", "Левый верх"},
        {"Top right", "Правый верх"},
        {"Bottom right", "Правый низ"},
        {"Bottom left", "Левый низ"},
        {"Photo pivot: center or one of four CAD canvas corners",
         "Точка поворота фото: центр или один из четырёх углов CAD-канвы"},
        {"Step, °", "Шаг, °"},
        {"Rotate replacement photo counterclockwise around selected point",
         "Повернуть сменное фото против часовой стрелки вокруг выбранной точки"},
        {"Rotate replacement photo clockwise around selected point",
         "Повернуть сменное фото по часовой стрелке вокруг выбранной точки"},

        // The photo-underlay preview.
        {"CAD photo underlay — preview", "Фото-подложка CAD — предпросмотр"},
        {"Choose a synchronized Crop. CAD objects and their coordinates do not change. The original photo stays in "
         "the project. The yellow frame shows the bounds of the old photo, not the Board Outline.",
         "Выберите синхронизированный Crop. CAD-объекты и их координаты не изменяются. Исходное фото остаётся в "
         "проекте. Жёлтая рамка показывает границы старого фото, а не Board Outline."},
        {"Original photo (no replacement)", "Исходное фото (без замены)"},
        {"The new photo is not aligned with CAD yet. Open “Synchronization → Synchronize layers by points…”: the "
         "fixed layer is the existing CAD layer, the layer to align is the new Crop. Once the points are accepted, the "
         "Crop appears in this list.",
         "Новое фото пока не совмещено с CAD. Откройте «Синхронизация → Synchronize layers by points…»: фиксированный "
         "слой — существующий CAD, выравниваемый — новый Crop. После принятия точек он появится в этом списке."},
        {"Photo shift over CAD (px): X", "Сдвиг фото по CAD (px): X"},
        {"Or drag the photo with the mouse. CAD stays fixed.", "Или перетащите фото мышью. CAD неподвижен."},
        {"New photo opacity:", "Прозрачность нового фото:"},
        {"Refine by points…", "Уточнить по точкам…"},
        {"Reset fit", "Сбросить подгонку"},
        {"The original photo is shown. Accept removes the replacement underlay.",
         "Показано исходное фото. Принять — убрать сменную подложку."},
        {"The preview of the new Crop could not be decoded.", "Предпросмотр нового Crop не удалось декодировать."},
        {"Perspective fit", "Перспективная подгонка"},
        {"Linear fit", "Линейная подгонка"},
        {"%1 from %2 pairs: mean deviation %3 px, maximum %4 px. Manual shift X=%5, Y=%6 px. Check the areas between "
         "the points as well. CAD does not change.",
         "%1 по %2 парам: среднее отклонение %3 px, максимальное %4 px. Ручной сдвиг X=%5, Y=%6 px. Проверьте также "
         "участки между точками. CAD не меняется."},
        {"Alignment: %1/%2 control points; scale %3, rotation %4°, total shift (%5, %6) px; manual shift X=%7, Y=%8 "
         "px. Check the match on the overlay before accepting.",
         "Совмещение: %1/%2 контрольных точек; масштаб %3, поворот %4°, общий сдвиг (%5, %6) px; ручной сдвиг X=%7, "
         "Y=%8 px. Проверьте совпадение на наложении перед принятием."},

        // The photo fit by control points.
        {"Fit photo to CAD — control points", "Подгонка фото под CAD — контрольные точки"},
        {"On the “Points” tab pick pairs: on the left a point on the old photo/CAD, on the right the same point on the "
         "new photo. 4–5 pairs give a linear fit; from 6 pairs a perspective fit is available. Spread the points over "
         "the whole board. After a pick on the left, the orange cross on the right shows the expected partner. Every "
         "click opens a full-resolution fragment for an exact centre. CAD and Gerber do not change.",
         "На вкладке «Точки» выбирайте попарно: слева точку на старом фото/CAD, справа ту же точку на новом фото. 4–5 "
         "пар дают линейную подгонку; с 6 пар доступна перспектива. Распределите точки по всей плате. После выбора "
         "слева оранжевый прицел справа показывает ожидаемую пару. Каждый клик открывает фрагмент полного разрешения "
         "для точного центра. CAD и Gerber не меняются."},
        {"CAD / old photo", "CAD / старое фото"},
        {"New photo (CAD orientation)", "Новое фото (ориентация CAD)"},
        {"Points", "Точки"},
        {"Overlay 50%", "Наложение 50%"},
        {"Delete last pair", "Удалить последнюю пару"},
        {"Accept fit", "Принять подгонку"},
        {"First pick the matching point on the left (CAD).", "Сначала выберите соответствующую точку слева (CAD)."},
        {"CAD point chosen. Now click the same point on the new photo on the right.",
         "Точка CAD выбрана. Теперь нажмите ту же точку на новом фото справа."},
        {"perspective", "перспектива"},
        {"linear fit", "линейная подгонка"},
        {"Pairs: %1 (%2). Mean deviation: %3 px; maximum: %4 px. Check the areas of the board far from the points on "
         "the “Overlay” tab. Errors by point: %5 px.",
         "Пар: %1 (%2). Среднее отклонение: %3 px; максимальное: %4 px. Проверьте удалённые от точек области платы на "
         "вкладке «Наложение». Ошибки по точкам: %5 px."},
        {"Fit blocked: %1 Remove the wrong pair or pick points further apart.",
         "Подгонка заблокирована: %1 Удалите неверную пару или выберите точки шире."},
        {"Add at least 4 pairs.", "Добавьте минимум 4 пары."},
        {"Pairs: %1. %2", "Пар: %1. %2"},
        {"Exact pick", "Точный выбор точки"},
        {"Could not open a fragment of the source photo. The point was not added.",
         "Не удалось открыть фрагмент исходного фото. Точка не добавлена."},
        {"Exact centre — click the point you need", "Точный центр — нажмите на нужную точку"},
        {"Full-resolution fragment. Mark the centre of a hole or the same distinctive point on both photos.",
         "Фрагмент исходного разрешения. Укажите центр отверстия или одну и ту же характерную точку на обоих фото."},

        // Exact VIA alignment.
        {"Select an existing VIA on a CAD layer.", "Выберите существующую VIA на CAD-слое."},
        {"Exact VIA alignment requires a synchronized CAD layer.",
         "Для точного выравнивания VIA нужен синхронизированный CAD-слой."},
        {"For a new VIA link, select the source VIA on the MASTER layer.",
         "Для новой связи VIA выберите исходную VIA на MASTER-слое."},
        {"The through VIA already has a common centre. Use Move for the whole VIA or place a contact on INNER.",
         "Сквозная VIA уже имеет общий центр. Используйте Move для всей VIA или установку контакта на INNER."},
        {"The MASTER layer must have a valid physical calibration.",
         "MASTER-слой должен иметь действительную физическую калибровку."},
        {"Start exact VIA alignment first.", "Сначала начните точное выравнивание VIA."},
        {"Switch to another synchronized CAD layer and select its VIA.",
         "Перейдите на другой синхронизированный CAD-слой и выберите его VIA."},
        {"The source or target VIA no longer exists.", "Исходная или целевая VIA больше не существует."},
        {"The target VIA must be on another CAD layer in the same synchronization group.",
         "Целевая VIA должна находиться на другом CAD-слое той же группы синхронизации."},
        {"Unlock the target CAD layer first.", "Сначала разблокируйте целевой CAD-слой."},
        {"Cross-link warning: the selected target VIA belongs to another VIA link.",
         "Предупреждение о перекрёстной связи: выбранная целевая VIA принадлежит другой связи VIA."},
        {"Cross-link warning: this layer already contains a different VIA for the physical link.",
         "Предупреждение о перекрёстной связи: на этом слое уже есть другая VIA этой физической связи."},
        {"The selected target VIA no longer exists.", "Выбранная целевая VIA больше не существует."},
        {"Select the target VIA on another synchronized CAD layer.",
         "Выберите целевую VIA на другом синхронизированном CAD-слое."},
        {"Use Snap before accepting the VIA alignment.", "Перед принятием выравнивания VIA выполните привязку (Snap)."},
        {"The VIA alignment session is incomplete.", "Сеанс выравнивания VIA не завершён."},
        {"The accepted VIA link could not be added to the project.",
         "Принятую связь VIA не удалось добавить в проект."},
        {"The linked CAD layer \"%1\" is locked. Unlock it before accepting the VIA alignment.",
         "Связанный CAD-слой «%1» заблокирован. Разблокируйте его, прежде чем принимать выравнивание VIA."},
        // VIA projection and synchronization guides.
        {"Projected VIA result is not available.", "Результат проекции VIA недоступен."},
        {"The source VIA no longer exists.", "Исходная VIA больше не существует."},
        {"VIA projection is available only between CAD layers.", "Проекция VIA возможна только между CAD-слоями."},
        {"The CAD layers are not in the same synchronization group.",
         "CAD-слои не входят в одну группу синхронизации."},
        {"The target synchronization transform is not invertible.",
         "Преобразование синхронизации целевого слоя необратимо."},
        {"The projected VIA centre is invalid.", "Спроецированный центр VIA недействителен."},
        {"The source synchronization guide is invalid.", "Исходная направляющая синхронизации недействительна."},
        {"The layers are not in the same synchronization group.", "Слои не входят в одну группу синхронизации."},
        {"SNAPPED — canonical coordinate accepted", "ПРИВЯЗАНО — каноническая координата принята"},
        {"OFFSET %1 mm  (max %2 mm)", "СМЕЩЕНИЕ %1 мм  (макс. %2 мм)"},
        // Automatic Bottom VIA.
        {"Automatic Bottom VIA requires a synchronized MASTER VIA.",
         "Для автоматической Bottom VIA нужна синхронизированная MASTER VIA."},
        {"No synchronized Bottom Copper layer is available.", "Нет синхронизированного слоя Bottom Copper."},
        {"Automatic Bottom VIA requires exactly one Bottom Copper layer.",
         "Для автоматической Bottom VIA нужен ровно один слой Bottom Copper."},
        {"Bottom Copper is locked; the projected guide remains available.",
         "Слой Bottom Copper заблокирован; проекционная направляющая остаётся доступной."},
        {"Bottom Copper VIA is already linked.", "VIA на Bottom Copper уже связана."},
        {"Bottom Copper VIA created and linked automatically.",
         "VIA на Bottom Copper создана и связана автоматически."},
        {"Automatic Bottom VIA could not be linked.", "Автоматическую Bottom VIA не удалось связать."},
        // VIA search.
        {"Search: VIA number, ID, link, coordinates or comment",
         "Поиск: номер VIA, ID, связь, координаты или комментарий"},
        {"Paste", "Вставить"},
        {"Paste text from the clipboard (Ctrl+V)", "Вставить текст из буфера обмена (Ctrl+V)"},
        {"VIA %1 — (%2, %3) px [no link]", "VIA %1 — (%2, %3) px [без связи]"},
        {"VIAs found: %1 of %2.", "Найдено VIA: %1 из %2."},
        {"VIAs found: %1 of %2. Change the query or clear the search.",
         "Найдено VIA: %1 из %2. Измените запрос или очистите поиск."},
        {"There are no CAD VIAs on this layer. Place a VIA on the right hole first.",
         "На этом слое нет CAD VIA. Сначала установите VIA на нужном отверстии."},
        {"Select the text with the mouse or Ctrl+A; Ctrl+C copies it",
         "Выделите текст мышью или Ctrl+A; Ctrl+C — копировать"},
        // Synchronization groups.
        {"No layer was selected.", "Слой не выбран."},
        {"The selected layer is not synchronized.", "Выбранный слой не синхронизирован."},
        {"The selected layer transform is not invertible.", "Преобразование выбранного слоя необратимо."},
        {"The synchronization group is empty.", "Группа синхронизации пуста."},
        // Synchronization by points and group membership.
        {"Working layer", "Рабочий слой"},
        {"This Crop belongs to an existing synchronized CAD drawing. To add a new photo, use that CAD layer as the "
         "fixed reference and the new Crop as the target. The CAD group will remain unchanged.",
         "Этот Crop принадлежит существующему синхронизированному CAD-чертежу. Чтобы добавить новое фото, выберите "
         "этот CAD-слой фиксированной опорой, а новый Crop — целью. CAD-группа останется без изменений."},
        {"Merging two existing synchronization groups is not available in this stage.",
         "Объединение двух существующих групп синхронизации на этом этапе недоступно."},
        {"The fixed reference of a group cannot be moved. Choose another group layer as the layer to align.",
         "Фиксированную опору группы нельзя сдвигать. Выберите другой слой группы как совмещаемый."},
        {"One of the selected layers is no longer available.", "Один из выбранных слоёв больше недоступен."},
        {"The active working layer is not synchronized.", "Активный рабочий слой не синхронизирован."},
        {"The fixed reference cannot be removed while other layers belong to its group.",
         "Фиксированную опору нельзя убрать, пока в её группе есть другие слои."},
        {"The layer follows %1 and would join its group again. It cannot leave the group on its own.",
         "Слой следует за «%1» и снова вошёл бы в его группу. Самостоятельно покинуть группу он не может."},
        // Choosing stored VIA pairs for aligning one drawing onto another.
        {"Align drawings by VIA", "Совмещение чертежей по VIA"},
        {"Reference CAD layer:", "Опорный CAD-слой:"},
        {"CAD layer to align:", "Совмещаемый CAD-слой:"},
        {"VIA pairs to use:", "Использовать пар VIA:"},
        {"One pair is two VIAs marking the same hole on different layers.\n"
         "Stored pairs are chosen here, not single selected VIAs. To create a pair: right-click a VIA → "
         "\"Link Via to layers...\" → choose the matching VIA of the other layer → \"Save VIA pair\".\n"
         "The command aligns position, rotation and scale of the drawings; no electrical connections of traces are "
         "created.",
         "Одна пара — два VIA, отмечающие одно отверстие на разных слоях.\n"
         "Здесь выбираются уже сохранённые пары, а не отдельные выделенные VIA. Для создания пары: правый клик по "
         "VIA → «Link Via to layers...» → выберите соответствующий VIA другого слоя → «Сохранить пару VIA».\n"
         "Команда совмещает положение, поворот и масштаб чертежей; электрические соединения дорожек не создаются."},
        {"Search pair: link, VIA ID or coordinates", "Поиск пары: связь, ID VIA или координаты"},
        {"Use", "Выбрать"},
        {"VIA pair", "Пара VIA"},
        {"Reference (X, Y), px", "Опорный (X, Y), px"},
        {"Aligned (X, Y), px", "Совмещаемый (X, Y), px"},
        {"Preview alignment", "Предпросмотр совмещения"},
        {"VIAs on the reference layer: %1; on the aligned layer: %2.\n"
         "Stored matching pairs: %3. A pair needs one VIA on each layer.",
         "VIA на опорном слое: %1; на совмещаемом: %2.\n"
         "Сохранённых соответствующих пар: %3. Для одной пары нужен VIA на каждом слое."},
        {"Selected %1 of %2 VIA pairs.", "Выбрано %1 из %2 пар VIA."},
        {"Choose two CAD layers.", "Выберите два CAD-слоя."},
        {"%1 stored pairs are missing. Link VIAs on the layers or lower the required number of pairs (minimum 2).",
         "Не хватает %1 сохранённых пар. Свяжите VIA на слоях или уменьшите требуемое число пар (минимум 2)."},
        {"Check %1 more pairs in the table.", "Отметьте ещё %1 пар в таблице."},
        {"Uncheck %1 extra boxes.", "Снимите %1 лишних галочек."},
        {"Ready for preview. The alignment itself has not been done yet.",
         "Готово к предпросмотру. Само совмещение ещё не выполнено."},
        {"Two pairs define the transform but cannot reliably reveal a wrong link. At least 3 non-collinear pairs (not "
         "on one line) are recommended.",
         "Две пары задают преобразование, но не позволяют надёжно проверить ошибочную привязку. Рекомендуется минимум "
         "3 неколлинеарные пары (не на одной прямой)."},
        {"Ambiguous links: %1 — ignored. Each pair must have exactly one VIA on each layer.",
         "Неоднозначных связей: %1 — не учитываются. У каждой пары должен быть ровно один VIA на каждом слое."},
        {"Pairs shown: %1 of %2. Selected outside the search: %3. The search does not uncheck boxes.%4",
         "Показано пар: %1 из %2. Выбрано вне поиска: %3. Поиск не снимает галочки.%4"},
        {"No matches — clear the search.", "Совпадений нет — очистите поиск."},
        // The precise fit of a layer.
        {"Precise fit", "Точная подгонка"},
        {"Fine rotation around a point", "Точный поворот относительно точки"},
        {"Fine canvas alignment", "Точная подгонка канвы"},
        {"First select a Working copy, Crop or CAD layer.", "Сначала выберите Working copy, Crop или CAD-слой."},
        {"Which layer to fit:", "Какой слой подгонять:"},
        {"The selected layer is locked. Unlock it first.", "Выбранный слой заблокирован. Сначала снимите блокировку."},
        {"The size of the selected layer is unknown.", "Размер выбранного слоя неизвестен."},
        {"The background picture of the fitted layer could not be loaded for the preview.",
         "Фоновое изображение подгоняемого слоя не удалось загрузить для предпросмотра."},
        {"The linked CAD layer \"%1\" is locked. Unlock it so that the picture and the CAD objects turn together.",
         "Связанный CAD-слой «%1» заблокирован. Снимите блокировку, чтобы изображение и CAD-объекты вращались вместе."},
        {"Reference layer: <b>%1</b><br>Fitted layer: <b>%2</b>",
         "Опорный слой: <b>%1</b><br>Подгоняемый слой: <b>%2</b>"},
        {"Fitted layer: <b>%1</b><br>Mode: local precise fit",
         "Подгоняемый слой: <b>%1</b><br>Режим: локальная точная подгонка"},
        {"Fit the canvas scale and its X/Y position. The arrows shift precisely by the chosen step.",
         "Подгоните масштаб канвы и её положение по X/Y. Стрелки выполняют точный сдвиг с выбранным шагом."},
        {"Choose the fixed point. The orange marker stays in place. A positive angle turns clockwise, a negative one "
         "counter-clockwise.",
         "Выберите фиксированную точку. Оранжевый маркер остаётся неподвижным. Положительный угол вращает по часовой "
         "стрелке, отрицательный — против."},
        {"Fixed point of rotation", "Фиксированная точка вращения"},
        {"Top-right corner", "Правый верхний угол"},
        {"Image centre", "Центр изображения"},
        {"Bottom-left corner", "Левый нижний угол"},
        {"Bottom-right corner", "Правый нижний угол"},
        {"Scale:", "Масштаб:"},
        {"Offset X:", "Смещение X:"},
        {"Offset Y:", "Смещение Y:"},
        {"Exact angle:", "Точный угол:"},
        {"↻  Rotate about the chosen point", "↻  Повернуть относительно выбранной точки"},
        {"Apply the entered angle about the fixed point chosen above",
         "Применить введённый угол вокруг выбранной выше фиксированной точки"},
        {"Precise pixel shift of the layer", "Точный сдвиг слоя по пикселям"},
        {"Step:", "Шаг:"},
        {"X grows to the right, Y grows downwards", "X растёт вправо, Y растёт вниз"},
        {"Shift left and up", "Сдвиг влево и вверх"},
        {"Shift up", "Сдвиг вверх"},
        {"Shift right and up", "Сдвиг вправо и вверх"},
        {"Shift left", "Сдвиг влево"},
        {"Shift right", "Сдвиг вправо"},
        {"Shift left and down", "Сдвиг влево и вниз"},
        {"Shift down", "Сдвиг вниз"},
        {"Shift right and down", "Сдвиг вправо и вниз"},
        {"The arrows move the whole fitted layer. A button can be held down; the diagonal arrows change X and Y at "
         "once.",
         "Стрелки двигают весь подгоняемый слой. Кнопку можно удерживать; диагональные стрелки меняют X и Y "
         "одновременно."},
        {"Clockwise", "По часовой стрелке"},
        {"Counter-clockwise", "Против часовой стрелки"},
        {"Reset scale and shift", "Сбросить масштаб и сдвиг"},
        {"Reset angle", "Сбросить угол"},
        {"Blocked: %1 of %2 CAD objects leave the canvas bounds.",
         "Заблокировано: %1 из %2 CAD-объектов выходят за границы канвы."},
        {"Canvas check: there are no CAD objects.", "Проверка канвы: CAD-объекты отсутствуют."},
        {"Canvas check: %1 CAD objects within the bounds.", "Проверка канвы: %1 CAD-объектов внутри границ."},
        {"Blocked: the layer transform is invalid.", "Заблокировано: преобразование слоя некорректно."},
        {"Precise fit accepted: %1%2°; scale %3%; X=%4 px; Y=%5 px; point — %6. Save the project.",
         "Точная подгонка принята: %1%2°; масштаб %3%; X=%4 px; Y=%5 px; точка — %6. Сохраните проект."},
        // Aligning one drawing onto another by VIA pairs: refusals and the summary of a fit.
        {"The selected CAD layers belong to different groups. Remove one synchronization first.",
         "Выбранные CAD-слои принадлежат разным группам. Сначала снимите одну из синхронизаций."},
        {"The fixed group reference cannot be moved. Swap the reference and target layers.",
         "Фиксированную опору группы нельзя сдвигать. Поменяйте местами опорный и совмещаемый слои."},
        {"Scale: %1× (%2%).", "Масштаб: %1× (%2%)."},
        {"Rotation: %1°.", "Поворот: %1°."},
        {"Offset: X=%1 px, Y=%2 px.", "Смещение: X=%1 px, Y=%2 px."},
        {"Mirrored: yes.", "Отражение: да."},
        {"Mirrored: no.", "Отражение: нет."},
        {"CAD objects outside the canvas: %1 of %2.", "CAD-объектов за границей канвы: %1 из %2."},
        // Comparing temporary synchronization guides.
        {"Guides match: deviation %1 mm.", "Ориентиры совпали: отклонение %1 мм."},
        {"Guide deviation %1 mm (tolerance 0.050 mm).", "Отклонение ориентиров %1 мм (допуск 0,050 мм)."},
        {"Temporary guide", "Временный ориентир"},
        {"Choose a calibrated synchronized Crop or CAD layer.",
         "Выберите калиброванный синхронизированный Crop или CAD-слой."},
        {"Click the centre of the temporary guide on the canvas. Esc/arrow — cancel.",
         "Укажите центр временного ориентира на канве. Esc/стрелка — отмена."},
        {"Temporary guide placed. Switch to another layer of the group to compare.",
         "Временный ориентир установлен. Переключитесь на другой слой группы для сравнения."},
        {"Active layer guide removed.", "Временный ориентир активного слоя удалён."},
        {"Centre and four guides on: X=%1, Y=%2 px. Save the project.",
         "Центр и четыре ориентира включены: X=%1, Y=%2 px. Сохраните проект."},
        {"Centre and four guides hidden. CAD geometry unchanged.",
         "Центр и четыре ориентира скрыты. CAD-геометрия не изменена."},
    };
    // The array converts to a span that takes its length from the array type, so a new pair is
    // counted without any number to update. The array must stay static: a span holds only a
    // pointer and a length, and with a local array it would dangle as soon as the function
    // returned. Placeholder contents pass through unchanged, so a phrase put into a slot needs its
    // own translation first. That is why "perspective" and "linear fit" stand as separate pairs
    // beside "Pairs: %1 (%2). …", and why "Linear fit" with a capital has its own entry.
    return pairs;
}

// Gives the role names the same form as the hand-written tables, so that the function fits
// PhraseTable and can be searched like the others. The pairs follow the order of roles(), one for
// each row: three rows give three pairs, a name that occurs twice gives two pairs, and no rows
// give an empty span. Nothing is filtered or checked here, so a row's name and russianName must
// both be usable as the two members of a PhrasePair. A role added to the manufacturing table
// appears here without a change to this function.
std::span<const PhrasePair> layerRolePhrasePairs() {
    // The lambda runs once, on the first call, and later calls reuse its result. Since C++11 the
    // language makes other threads wait while a local static is being initialized, so no lock is
    // needed here. If building the vector throws, the static counts as uninitialized and the next
    // call tries again. Two rules follow: roles() must not lead back into this function, because
    // re-entering the initialization is undefined behaviour, and rows changed after the first call
    // would not show up. The const matters too: growing the vector later could move its storage
    // and break spans already handed out.
    static const std::vector<PhrasePair> pairs = [] {
        std::vector<PhrasePair> made;
        // The rows are read by reference, and a pair takes only two pointers from its row, not the
        // characters. The name and russianName texts must therefore outlive this vector, which
        // lasts until the program shuts down; text held in a temporary would leave dangling
        // pointers after the loop. The order inside the braces matters as well, since PhrasePair
        // is filled by position: name becomes english and russianName becomes russian. Swapping
        // them would still compile but would turn the lookup around for role names.
        for (const ManufacturingLayers::RoleRow &role : ManufacturingLayers::roles())
            made.push_back({role.name, role.russianName});
        // The finished vector is handed to the static by move or with the copy left out
        // altogether, so the pairs are not duplicated. Filling a local vector first lets the
        // static be const from the start, and no caller can see a half-filled table.
        return made;
    }();
    // The vector converts to a span over its own elements; the pairs are not copied. The view
    // stays valid between calls because the vector is static and never changes after its
    // initialization. Unlike the constexpr array above, though, this vector has a destructor that
    // runs at program exit, so code running in later static destructors must not use a span kept
    // from here.
    return pairs;
}

} // namespace Localization
