/*
 * Shows the modal message that follows an attempt to apply copper area rules. The raw message is
 * searched for a fixed marker that carries a VIA id. When an id is found, the layers are scanned
 * for that VIA and the text becomes an explanation naming both; otherwise the translated message
 * is shown. If the VIA was located, a button passes both ids to the caller's callback, and a
 * second box reports a failed jump.
 */
#include "groundplanewarnings.h"

#include "phrasepairs.h"

#include <QMessageBox>
#include <QPushButton>

namespace GroundPlane {

namespace {

constexpr qsizetype kMaximumShownCharacters = 1800;

QString shown(const char *text) {
    return Localization::interfaceText(QString::fromUtf8(text));
}

// The VIA a refused rule names: the rest of the line after the marker, trimmed; empty when there is none.
QString viaWithoutRecipe(const QString &message) {
    static const QString marker = QStringLiteral("VIA on another layer requires a physical layer recipe: ");
    const qsizetype at = message.indexOf(marker);
    if (at < 0)
        return QString();
    const QString rest = message.mid(at + marker.size());
    // Without a line break indexOf gives -1, and left(-1) keeps the whole rest, so a marker on the
    // last line works too.
    return rest.left(rest.indexOf(QLatin1Char('\n'))).trimmed();
}

} // namespace

void showApplyWarnings(QWidget *canvas, const QList<ProjectImage> *layers, const FocusObjectCallback &focusObject,
                       const QString &message, bool applied) {
    // Taken from the raw message, because the marker is matched in its untranslated wording.
    const QString viaId = viaWithoutRecipe(message);
    QString layerId;
    bool layerFound = false;
    if (!viaId.isEmpty() && layers) {
        for (const ProjectImage &layer : *layers) {
            for (const CADVia &via : layer.vias()) {
                if (via.id == viaId) {
                    layerId = layer.id();
                    layerFound = true;
                }
            }
        }
    }

    const QString shownMessage = Localization::interfaceText(message);
    QString text;
    if (viaId.isEmpty()) {
        // Only this branch cuts the text, to 1800 characters; the detailed text below carries the
        // message in full.
        text = applied ? shown("Настройки сохранены, но проверка заливки выявила проблемы.") + QLatin1Char('\n') +
                             shownMessage.left(kMaximumShownCharacters)
                       : shownMessage;
    } else {
        if (applied)
            text = shown("Настройки сохранены, но заливка не рассчитана.") + QLatin1Char('\n');
        text += shown("VIA %1 на слое %2 не имеет подтверждённой настройки перехода через внутренние слои.\nПроверьте "
                      "конструкцию платы: на каждом INNER нужен контакт или проход без контакта. Автоматически это "
                      "не определяется.")
                    .arg(viaId, layerId);
    }

    QMessageBox box(QMessageBox::Warning, applied ? shown("Медная область — проверка") : shown("Медная область"), text,
                    QMessageBox::Close, canvas);
    box.setObjectName(QStringLiteral("groundPlaneWarning"));
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(shownMessage);
    QPushButton *showVia = nullptr;
    if (layerFound && focusObject)
        showVia = box.addButton(shown("Показать VIA"), QMessageBox::ActionRole);
    box.exec();
    // The callback runs last in this chain, so it is called only after its own button was clicked;
    // a true result ends here without the second box.
    if (!showVia || box.clickedButton() != showVia || focusObject(layerId, viaId))
        return;
    QMessageBox failed(QMessageBox::Warning, QStringLiteral("VIA"),
                       shown("Не удалось открыть VIA %1 на слое %2.").arg(viaId, layerId), QMessageBox::Ok, canvas);
    failed.setTextFormat(Qt::PlainText);
    failed.exec();
}

} // namespace GroundPlane
