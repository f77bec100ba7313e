#include "applicationmenutranslator.h"
#include "photocapturefiles.h"
#include "regionsnapshotdriver.h"
#include "uitextcatalog.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace PhotoCapture;

namespace {

QImage patternImage(int width, int height, double ratio) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    image.setDevicePixelRatio(ratio);
    return image;
}

QStringList capturedFiles() {
    return QDir(capturesFolder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestRegionSnapshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cropSelection_data();
    void cropSelection();
    void selectionOverCanvas();
    void nothingWithoutVisibleCanvas();
    void searchAndDragWriteOneFile();
    void saveAs_data();
    void saveAs();
    void failedWriteCommitsNothing();
    void searchAddressMustBeHttps_data();
    void searchAddressMustBeHttps();
    void capturesFolderCannotBeMade();
    void fileNames();
    void followsInterfaceLanguage();

private:
    // Runs the result dialog of a 30 x 20 snapshot; the handler acts on it before it closes.
    void withResult(const std::function<void(QDialog *)> &handler);

    QTemporaryDir m_home;
    ScriptedDialogServices m_prompts;
};

void TestRegionSnapshot::initTestCase() {
    // The pictures folder (and so the captures folder) lies in a home folder of the test's own.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(capturesFolder().startsWith(m_home.path()));
}

void TestRegionSnapshot::init() {
    QDir(capturesFolder()).removeRecursively();
    m_prompts = ScriptedDialogServices();
    m_prompts.settingsPath = m_home.filePath(QStringLiteral("settings.ini"));
    QFile::remove(m_prompts.settingsPath);
}

void TestRegionSnapshot::withResult(const std::function<void(QDialog *)> &handler) {
    SnapshotDriver driver;
    driver.onResult = handler;
    driver.run([&] { showResult(patternImage(30, 20, 1.0), nullptr, m_prompts.services()); });
    QVERIFY(driver.resultShown);
}

void TestRegionSnapshot::cropSelection_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QRect>("pixels"); // null: no cut-out

    QTest::newRow("ratio 1") << 1.0 << QRectF(10, 20, 10, 10) << QRect(10, 20, 10, 10);
    QTest::newRow("ratio 1, dragged up and left")
        << 1.0 << QRectF(QPointF(20, 30), QPointF(10, 20)) << QRect(10, 20, 10, 10);
    QTest::newRow("ratio 1, fractional edges")
        << 1.0 << QRectF(QPointF(10.5, 20.2), QPointF(20.1, 30.9)) << QRect(QPoint(10, 20), QPoint(20, 30));
    QTest::newRow("ratio 2") << 2.0 << QRectF(10, 20, 10, 10) << QRect(20, 40, 20, 20);
    QTest::newRow("ratio 2, fractional edges")
        << 2.0 << QRectF(QPointF(10.3, 20.6), QPointF(20.2, 30.5)) << QRect(QPoint(20, 41), QPoint(40, 60));
    QTest::newRow("ratio 1.5") << 1.5 << QRectF(1, 1, 4, 4) << QRect(QPoint(1, 1), QPoint(7, 7));
    QTest::newRow("clipped to the picture") << 2.0 << QRectF(QPointF(-50, -50), QPointF(5, 4)) << QRect(0, 0, 10, 8);
    QTest::newRow("beyond the far edge") << 1.0 << QRectF(QPointF(95, 95), QPointF(500, 500)) << QRect(95, 95, 5, 5);
    QTest::newRow("2 px wide") << 1.0 << QRectF(10, 10, 2, 40) << QRect();
    QTest::newRow("2 px high") << 2.0 << QRectF(10, 10, 40, 2.9) << QRect();
    QTest::newRow("3 px square") << 1.0 << QRectF(10, 10, 3, 3) << QRect(10, 10, 3, 3);
    QTest::newRow("outside the picture") << 1.0 << QRectF(200, 200, 30, 30) << QRect();
}

void TestRegionSnapshot::cropSelection() {
    QFETCH(double, ratio);
    QFETCH(QRectF, selection);
    QFETCH(QRect, pixels);
    const QImage image = patternImage(int(100 * ratio), int(100 * ratio), ratio);
    const QImage cut = PhotoCapture::cropSelection(image, selection);
    if (pixels.isNull()) {
        QVERIFY(cut.isNull());
        return;
    }
    QCOMPARE(cut.devicePixelRatio(), 1.0);
    QImage expected = image.copy(pixels);
    expected.setDevicePixelRatio(1.0);
    QCOMPARE(cut, expected);
    QVERIFY(PhotoCapture::cropSelection(QImage(), selection).isNull());
}

void TestRegionSnapshot::selectionOverCanvas() {
    SnapshotCanvas view;
    QVERIFY(QTest::qWaitForWindowExposed(view.canvas.get()));
    const QImage grabbed = view.canvas->grab().toImage();
    QCOMPARE(grabbed.devicePixelRatio(), 1.0);

    SnapshotDriver driver;
    // A 2-pixel drag and one beyond the top-left corner 2 pixels deep leave the dialog open; the third is cut.
    driver.drags = {{QPointF(300, 200), QPointF(302, 260)},
                    {QPointF(1, 40), QPointF(-80, -30)},
                    {QPointF(450.5, 310.2), QPointF(410.7, 280.9)}};
    driver.run([&] { captureRegion(view.canvas.get(), nullptr, m_prompts.services()); });
    QCOMPARE(driver.selectionSize, view.canvas->size());
    QCOMPARE(driver.selectionPosition, view.canvas->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(driver.openAfterDrag, (QList<bool>{true, true, false}));
    QVERIFY(driver.resultShown);

    QCOMPARE(m_prompts.clipboardImages.size(), 1);
    const QImage expected = grabbed.copy(QRect(QPoint(410, 280), QPoint(450, 310)));
    QCOMPARE(m_prompts.clipboardImages.first(), expected);
    QCOMPARE(driver.resultStatus, QStringLiteral("Снимок 41 × 31 пикс. скопирован в буфер. Можно вставить Ctrl+V."));
    QVERIFY(capturedFiles().isEmpty()); // nothing is written before it is needed

    // The right button cancels: no result dialog.
    SnapshotDriver cancelled;
    cancelled.run([&] {
        QTimer::singleShot(50, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                SnapshotDriver::send(modal, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
        });
        captureRegion(view.canvas.get(), nullptr, m_prompts.services());
    });
    QVERIFY(!cancelled.resultShown);
    QCOMPARE(m_prompts.clipboardImages.size(), 1);
}

void TestRegionSnapshot::nothingWithoutVisibleCanvas() {
    SnapshotCanvas view;
    view.canvas->hide();
    SnapshotDriver driver;
    driver.run([&] { captureRegion(view.canvas.get(), nullptr, m_prompts.services()); });
    captureRegion(nullptr, nullptr, m_prompts.services());
    QVERIFY(!driver.resultShown);
    QVERIFY(m_prompts.clipboardImages.isEmpty());
}

void TestRegionSnapshot::searchAndDragWriteOneFile() {
    QString shownPath;
    withResult([&](QDialog *dialog) {
        auto *preview = dialog->findChild<DragPreview *>(QStringLiteral("photoCapturePreview"));
        QVERIFY(preview);
        // Nothing to drag without the left button.
        SnapshotDriver::send(preview, QEvent::MouseMove, QPointF(60, 60), Qt::NoButton, Qt::NoButton);
        QVERIFY(m_prompts.draggedFiles.isEmpty());

        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
        SnapshotDriver::send(preview, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
        SnapshotDriver::send(preview, QEvent::MouseMove, QPointF(60, 60), Qt::NoButton, Qt::LeftButton);
        shownPath = dialog->findChild<QLineEdit *>()->text();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text(),
                 QStringLiteral("Поиск открыт. Нажмите камеру Google и перетащите снимок в поле загрузки либо "
                                "выберите сохранённый PNG."));
    });
    QCOMPARE(m_prompts.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://images.google.com/"))});
    const QStringList files = capturedFiles();
    QCOMPARE(files.size(), 1);
    const QString path = QDir(capturesFolder()).filePath(files.first());
    QCOMPARE(shownPath, QDir::toNativeSeparators(path));
    QCOMPARE(m_prompts.draggedFiles, QList<QList<QUrl>>{{QUrl::fromLocalFile(path)}});
    QImage written(path);
    QCOMPARE(written.size(), QSize(30, 20));
    QCOMPARE(written.convertToFormat(QImage::Format_ARGB32), patternImage(30, 20, 1.0));

    // A browser that cannot be opened: the PNG is still written.
    QDir(capturesFolder()).removeRecursively();
    m_prompts.openUrlSucceeds = false;
    QString status;
    withResult([&](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
    });
    QCOMPARE(status, QStringLiteral("Не удалось открыть браузер. PNG сохранён; откройте Google Картинки вручную."));
    QCOMPARE(capturedFiles().size(), 1);
}

void TestRegionSnapshot::saveAs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("no extension") << QStringLiteral("shot") << QStringLiteral("shot.png");
    QTest::newRow("other extension") << QStringLiteral("shot.jpg") << QStringLiteral("shot.jpg.png");
    QTest::newRow("upper-case extension") << QStringLiteral("shot.PNG") << QStringLiteral("shot.PNG");
}

void TestRegionSnapshot::saveAs() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QTemporaryDir target;
    m_prompts.saveFileAnswers = {target.filePath(name)};
    QString status, field;
    withResult([&](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSave"))->click();
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
        field = dialog->findChild<QLineEdit *>()->text();
        // Later searches and drags use the file saved here; the captures folder stays empty.
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
        auto *preview = dialog->findChild<DragPreview *>();
        SnapshotDriver::send(preview, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
        SnapshotDriver::send(preview, QEvent::MouseMove, QPointF(60, 60), Qt::NoButton, Qt::LeftButton);
    });
    const QString path = target.filePath(file);
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QImage(path).size(), QSize(30, 20));
    QCOMPARE(status, QStringLiteral("PNG сохранён: ") + QDir::toNativeSeparators(path));
    QCOMPARE(field, QDir::toNativeSeparators(path));
    QCOMPARE(m_prompts.log.first(), QStringLiteral("save|Сохранить снимок|%1|PNG (*.png)")
                                        .arg(QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                                                 .filePath(QStringLiteral("component.png"))));
    QCOMPARE(m_prompts.draggedFiles, QList<QList<QUrl>>{{QUrl::fromLocalFile(path)}});
    QVERIFY(capturedFiles().isEmpty());
}

void TestRegionSnapshot::failedWriteCommitsNothing() {
    QTemporaryDir target;
    // A file where a folder would have to be: no writing succeeds, whoever runs the test.
    QFile blocker(target.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_prompts.saveFileAnswers = {target.filePath(QStringLiteral("blocker/shot.png")), QString()};
    QString status, field;
    QStringList proposals;
    withResult([&](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSave"))->click();
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
        field = dialog->findChild<QLineEdit *>()->text();
        // The next action tries again from the start.
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSave"))->click();
    });
    QVERIFY2(status.startsWith(QStringLiteral("Не удалось записать PNG: ")), qPrintable(status));
    QVERIFY(status.size() > QStringLiteral("Не удалось записать PNG: ").size());
    QVERIFY(field.isEmpty());
    QCOMPARE(m_prompts.log.size(), 2);
    QCOMPARE(m_prompts.log.at(0), m_prompts.log.at(1));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("blocker")});

    QString error;
    QVERIFY(!writePng(QImage(), target.filePath(QStringLiteral("null.png")), &error));
    QVERIFY(error.startsWith(QStringLiteral("Не удалось записать PNG: ")));
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("null.png"))));
    QVERIFY(writePng(patternImage(4, 4, 1.0), target.filePath(QStringLiteral("ok.png"))));
}

void TestRegionSnapshot::searchAddressMustBeHttps_data() {
    QTest::addColumn<QVariant>("address"); // invalid: the setting is not written
    QTest::addColumn<QString>("opened");   // empty: the browser stays closed
    QTest::newRow("default") << QVariant() << QStringLiteral("https://images.google.com/");
    QTest::newRow("https") << QVariant(QStringLiteral(" https://lens.example.com/upload?x=1 "))
                           << QStringLiteral("https://lens.example.com/upload?x=1");
    QTest::newRow("http") << QVariant(QStringLiteral("http://images.example.com/")) << QString();
    QTest::newRow("local file") << QVariant(QStringLiteral("file:///etc/passwd")) << QString();
    QTest::newRow("script") << QVariant(QStringLiteral("javascript:alert(1)")) << QString();
    QTest::newRow("program") << QVariant(QStringLiteral("/usr/bin/xterm")) << QString();
    QTest::newRow("no host") << QVariant(QStringLiteral("https:///path")) << QString();
    QTest::newRow("login") << QVariant(QStringLiteral("https://user:secret@images.example.com/")) << QString();
}

void TestRegionSnapshot::searchAddressMustBeHttps() {
    QFETCH(QVariant, address);
    QFETCH(QString, opened);
    if (address.isValid()) {
        QSettings settings(m_prompts.settingsPath, QSettings::IniFormat);
        settings.setValue(kImageSearchAddressKey, address);
    }
    QString status;
    withResult([&](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
    });
    QCOMPARE(capturedFiles().size(), 1);
    if (opened.isEmpty()) {
        QVERIFY(m_prompts.openedUrls.isEmpty());
        QCOMPARE(status,
                 QStringLiteral("Браузер не открыт: адрес поиска по изображению в настройках не является "
                                "адресом https с именем хоста без имени пользователя и пароля: %1\nPNG сохранён.")
                     .arg(address.toString().trimmed()));
    } else {
        QCOMPARE(m_prompts.openedUrls, QList<QUrl>{QUrl(opened)});
    }
}

void TestRegionSnapshot::capturesFolderCannotBeMade() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(QDir().mkpath(pictures));
    QFile blocker(capturesFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString status, field;
    withResult([&](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("photoCaptureSearch"))->click();
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
        field = dialog->findChild<QLineEdit *>()->text();
    });
    QVERIFY(blocker.remove());
    QCOMPARE(status, QStringLiteral("Не удалось создать папку снимков."));
    QVERIFY(field.isEmpty());
    QVERIFY(m_prompts.openedUrls.isEmpty());
}

void TestRegionSnapshot::fileNames() {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const QString first = captureFileName(when);
    const QString second = captureFileName(when);
    const QRegularExpression shape(QStringLiteral("\\Acomponent-20260304-050607-089-[0-9a-f]{8}\\.png\\z"));
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(shape.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QCOMPARE(capturesFolder(),
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Velmora-Captures"));
}

void TestRegionSnapshot::followsInterfaceLanguage() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(kLanguageEnglish);
    QStringList untranslated;
    QString status;
    withResult([&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Component snapshot"));
        status = dialog->findChild<QLabel *>(QStringLiteral("photoCaptureStatus"))->text();
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            QStringList texts{widget->toolTip()};
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                texts << edit->placeholderText();
            for (const QString &text : texts)
                if (hasCyrillic(text))
                    untranslated << text;
        }
    });
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1String(" | "))));
    QCOMPARE(status, QStringLiteral("Snapshot 30 × 20 px copied to the clipboard. Paste it with Ctrl+V."));
}

QTEST_MAIN(TestRegionSnapshot)
#include "test_library_regionsnapshot.moc"
