/*
 * Tells the user that a command is not available yet, in a message box titled with the command's
 * menu text. Code that holds the context calls the first overload directly. Code that knows only a
 * widget goes through its top-level window, where registerMainWindowContext must have stored the
 * context beforehand.
 */
#include "featureunavailable.h"

#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"

#include <QMainWindow>
#include <QVariant>

namespace {

// Shared by the registration and the lookup below; the two must use the same name.
const char kContextProperty[] = "velmoraMainWindowContext";

// Menu texts carry mnemonics and trailing ellipses; a title reads better without them.
QString featureTitle(QString text) {
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    // "&Open Project..." becomes "Open Project". One ellipsis is removed, either three dots or the
    // single character, and the last trim drops a space that stood before it.
    if (text.endsWith(QStringLiteral("..."))) {
        text.chop(3);
    } else if (text.endsWith(QChar(0x2026))) {
        text.chop(1);
    }
    return text.trimmed();
}

} // namespace

QString featureUnavailableText(int language) {
    return language == kLanguageRussian ? QStringLiteral("Эта функция пока недоступна в этой версии программы.")
                                        : QStringLiteral("This feature is not available in this version yet.");
}

void showFeatureUnavailable(MainWindowContext &context, const QString &feature) {
    const int language = context.language ? context.language->language() : kLanguageEnglish;
    if (context.prompts) {
        context.prompts->information(context.window.get(), featureTitle(Localization::interfaceText(feature)),
                                     featureUnavailableText(language));
    }
}

void showFeatureUnavailable(QWidget *parent, const QString &feature) {
    QWidget *window = parent ? parent->window() : nullptr;
    const QVariant stored = window ? window->property(kContextProperty) : QVariant();
    // A missing parent or an unregistered window yields a null pointer, and the call ends without
    // a message. The pointer is stored as void, so the type named here must match the one
    // registered.
    if (auto *context = static_cast<MainWindowContext *>(stored.value<void *>()))
        showFeatureUnavailable(*context, feature);
}

void registerMainWindowContext(MainWindowContext &context) {
    // The window keeps a bare pointer and owns nothing, so the context must outlive any lookup
    // through it.
    if (context.window)
        context.window->setProperty(kContextProperty, QVariant::fromValue(static_cast<void *>(&context)));
}
