#include "libraryservices.h"

#include "mainwindowcontext.h"

ComponentLibrary::DialogServices libraryDialogServices(MainWindowContext &context) {
    ComponentLibrary::DialogServices services;
    MainWindowContext *ctx = &context;
    services.question = [ctx](QWidget *parent, const QString &title, const QString &text,
                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return ctx->prompts->question(parent, title, text, buttons, defaultButton);
    };
    services.warning = [ctx](QWidget *parent, const QString &title, const QString &text) {
        ctx->prompts->warning(parent, title, text);
    };
    services.saveFileName = [ctx](QWidget *parent, const QString &caption, const QString &proposal,
                                  const QString &filter) {
        return ctx->prompts->saveFileName(parent, caption, proposal, filter);
    };
    services.openUrl = [ctx](const QUrl &url) { return ctx->opener->openUrl(url); };
    services.setClipboardImage = [ctx](const QImage &image) { ctx->opener->setClipboardImage(image); };
    services.settingsPath = context.settingsPath;
    return services;
}
