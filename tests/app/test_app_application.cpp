#include "velmoraapplication.h"

#include <QEvent>
#include <QtTest>

#include <new>
#include <stdexcept>

// The program's application object: an event whose handling runs out of memory is dropped, and the program goes on
// with the next one.
namespace {

class Receiver : public QObject {
public:
    bool failing = true;
    int handled = 0;

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (failing)
            throw std::bad_alloc();
        ++handled;
        return true;
    }
};

} // namespace

class TestAppApplication : public QObject {
    Q_OBJECT

private slots:
    void eventThatRunsOutOfMemoryIsDropped();
};

void TestAppApplication::eventThatRunsOutOfMemoryIsDropped() {
    Receiver receiver;
    QEvent first(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&receiver, &first));
    // Posted events too: the event loop carries on past the one that failed.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&receiver);
    receiver.failing = false;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&receiver);
    QCOMPARE(receiver.handled, 1);
}

int main(int argc, char **argv) {
    VelmoraApplication application(argc, argv);
    TestAppApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_application.moc"
