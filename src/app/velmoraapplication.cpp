/*
 * Turns a std::bad_alloc thrown during event delivery into a false result.
 */
#include "velmoraapplication.h"

#include <new>

bool VelmoraApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        return false;
    }
}
