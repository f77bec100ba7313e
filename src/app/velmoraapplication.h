#pragma once

#include <QApplication>

// The program's application object. An event whose handling runs out of memory (a paint, most often, while a
// large open or save on the thread pool holds nearly all of it) is dropped instead of ending the program: the work
// that took the memory ends with its own failure, which the window reports, and the open project stays as it was.
// Nothing else is caught here: any other exception from an event handler still ends the program.
class VelmoraApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
