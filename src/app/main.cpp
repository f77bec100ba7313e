#include "mainwindowbuilder.h"
#include "velmoraapplication.h"

// The arguments go to the toolkit only: the program has no options of its own and opens nothing from the
// command line.
int main(int argc, char *argv[]) {
    VelmoraApplication application(argc, argv);
    prepareApplication(application);
    std::unique_ptr<MainWindowContext> context = buildMainWindow(application, MainWindowOptions());
    showMainWindow(*context);
    const int exitCode = application.exec();
    context.reset();
    return exitCode;
}
