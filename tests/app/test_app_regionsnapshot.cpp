/*
 * Runs the photo capture action of a fully built main window, first with no image open and then
 * with a photo shown, and checks the message, the clipboard picture, the opened page and the saved
 * file. Both tests call build, which hands the window scripted prompts and a recording opener, so
 * questions, page openings and clipboard writes end up in lists the test can read. The capture
 * itself runs modal dialogs inside the trigger call, so a timer started beforehand has to answer
 * them. The window is destroyed after each run, while the prompts and the opener outlive it.
 */
#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowbuilder.h"
#include "photocapturefiles.h"
#include "scripteduserprompts.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The desktop as the snapshot sees it: pages that would open and pictures put on the clipboard.
class RecordingOpener : public DesktopOpener {
public:
    bool openUrl(const QUrl &url) override {
        urls << url;
        return true;
    }
    void setClipboardText(const QString &text) override { texts << text; }
    void setClipboardImage(const QImage &image) override { images << image; }

    QList<QUrl> urls;
    QStringList texts;
    QList<QImage> images;
};

// Red follows x and green follows y, so a crop taken a few pixels off has different colours. Both
// wrap at 256: column 300 has the red of column 44.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Delivers the event at once, so the widget has handled it when this returns. button is the one
// that changed and buttons are those held afterwards: a move during a drag passes no button and
// the left one held.
void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &position, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestAppRegionSnapshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { m_context.reset(); }
    void withoutImageTellsWhatToOpen_data();
    void withoutImageTellsWhatToOpen();
    void snapshotOfTheShownPhoto();

private:
    void build(const QString &language);

    QTemporaryDir m_dir;
    ScriptedUserPrompts m_prompts;
    RecordingOpener m_opener;
    std::unique_ptr<MainWindowContext> m_context;
};

void TestAppRegionSnapshot::initTestCase() {
    // Has to run before a window is built, so that paths taken from the home folder or the
    // standard locations do not lead to the user's own files. The count of saved captures at the
    // end relies on a folder that starts empty.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qunsetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(true);
}

void TestAppRegionSnapshot::build(const QString &language) {
    // The prompts object is shared by all rows, so the earlier row's message must go or the count
    // of one would fail.
    m_prompts.clearPrompts();
    // The temporary QSettings writes its file when it is destroyed at the end of this statement,
    // so the language is on disk before the window reads the same file.
    QSettings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ui/language"), language);
    MainWindowOptions options;
    options.settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
    options.prompts = &m_prompts;
    options.opener = &m_opener;
    m_context = buildMainWindow(*qApp, options);
    QVERIFY(m_context && m_context->canvas);
}

void TestAppRegionSnapshot::withoutImageTellsWhatToOpen_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Снимок участка")
                        << QStringLiteral("Откройте изображение или CAD-слой на вкладке CAD.");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Region snapshot")
                        << QStringLiteral("Open an image or a CAD layer on the CAD tab.");
}

void TestAppRegionSnapshot::withoutImageTellsWhatToOpen() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    build(language);
    QAction *action = m_context->actions.photoCapture;
    QCOMPARE(action->objectName(), QStringLiteral("photoCaptureAction"));
    QVERIFY(!action->isEnabled());
    // Triggering a disabled action does nothing, so it is enabled by hand to reach the message
    // behind it.
    action->setEnabled(true);
    action->trigger();
    QCOMPARE(m_prompts.prompts().size(), 1);
    const ScriptedUserPrompts::Prompt prompt = m_prompts.prompts().first();
    QCOMPARE(prompt.kind, QStringLiteral("information"));
    QCOMPARE(prompt.title, title);
    QCOMPARE(prompt.text, text);
}

void TestAppRegionSnapshot::snapshotOfTheShownPhoto() {
    build(QStringLiteral("ru"));
    ProjectImage photo;
    photo.setId(QStringLiteral("image_1"));
    photo.setName(QStringLiteral("image_1"));
    photo.setLayerKind(QStringLiteral("WORKING_COPY"));
    photo.setImageData(png(600, 400));
    CADProject project;
    project.images().append(photo);
    beginProjectSession(*m_context, QString(), project);
    // The photo is taken from the session's project, not from the local one, because the canvas
    // must show a record the window itself holds.
    switchActiveLayer(*m_context, &m_context->project->images().first(), false);
    m_context->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_context->window.get()));
    QVERIFY(m_context->canvas->isVisible());
    // The reference picture is taken before the capture opens its own widgets, and after the
    // window is exposed and has its final size.
    const QImage grabbed = m_context->canvas->grab().toImage();

    QSize selectionSize;
    QString status;
    QTimer timer;
    // Keeps a later tick from answering the same dialog twice. It turns null when the dialog is
    // destroyed, so a new dialog at the same address is still handled.
    QPointer<QWidget> handled;
    connect(&timer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (modal->objectName() == QLatin1String("photoCaptureSelection")) {
            selectionSize = modal->size();
            sendMouse(modal, QEvent::MouseButtonPress, QPointF(100, 120), Qt::LeftButton, Qt::LeftButton);
            sendMouse(modal, QEvent::MouseMove, QPointF(150, 150), Qt::NoButton, Qt::LeftButton);
            sendMouse(modal, QEvent::MouseButtonRelease, QPointF(150, 150), Qt::LeftButton, Qt::NoButton);
        } else if (modal->objectName() == QLatin1String("photoCaptureResult")) {
            // The status is read between the click that sets it and accept, while the dialog and
            // its label still exist.
            modal->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
            status = modal->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
            static_cast<QDialog *>(modal)->accept();
        }
    });
    timer.start(10);
    m_context->actions.photoCapture->setEnabled(true);
    m_context->actions.photoCapture->trigger();

    QVERIFY(m_prompts.prompts().isEmpty());
    QCOMPARE(selectionSize, m_context->canvas->size());
    // The clipboard and the browser are the window's desktop opener.
    QCOMPARE(m_opener.images.size(), 1);
    // The drag from (100, 120) to (150, 150) gives 150 - 100 = 50 columns and 150 - 120 = 30 rows.
    // Selection and canvas have equal sizes, so the same coordinates serve for both.
    QCOMPARE(m_opener.images.first(), grabbed.copy(100, 120, 50, 30));
    QCOMPARE(m_opener.urls, QList<QUrl>{QUrl(QStringLiteral("https://images.google.com/"))});
    QVERIFY2(status.startsWith(QStringLiteral("Поиск открыт.")), qPrintable(status));
    QCOMPARE(QDir(PhotoCapture::capturesFolder()).entryList(QDir::Files).size(), 1);
}

QTEST_MAIN(TestAppRegionSnapshot)
#include "test_app_regionsnapshot.moc"
