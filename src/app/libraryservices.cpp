/*
 * Bundles the context's prompts, opener and settings path as they stand when called.
 */
#include "libraryservices.h"

#include "mainwindowcontext.h"

ComponentLibrary::DialogServices libraryDialogServices(MainWindowContext &context) {
    return ComponentLibrary::dialogServicesFrom(context.prompts, context.opener, context.settingsPath);
}
