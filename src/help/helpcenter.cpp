#include "helpcenter.h"

#include "uitextcatalog.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace Help {

namespace {

Topic makeTopic(const char *id, int stage, const char *english, const char *russian, const char *path) {
    Topic topic;
    topic.id = QString::fromUtf8(id);
    topic.stage = stage;
    topic.englishTitle = QString::fromUtf8(english);
    topic.russianTitle = QString::fromUtf8(russian);
    topic.englishResource = QStringLiteral(":/help/en/") + QString::fromUtf8(path);
    topic.russianResource = QStringLiteral(":/help/ru/") + QString::fromUtf8(path);
    return topic;
}

QString pick(int language, const char *english, const char *russian) {
    return QString::fromUtf8(language == kLanguageRussian ? russian : english);
}

} // namespace

const QList<Topic> &helpTopics() {
    static const QList<Topic> topics = {
        makeTopic("project", 1, "Create and save a project", "Создать и сохранить проект", "01-start/project.md"),
        makeTopic("ostrel", 1, "Ostrel edition and support", "Острельная версия и поддержка", "01-start/ostrel.md"),
        makeTopic("photos", 2, "Load photos and working copies", "Загрузить фотографии и рабочие копии",
                  "02-images/photos.md"),
        makeTopic("crop", 2, "Start point and Crop", "Начальная точка и Crop", "02-images/crop.md"),
        makeTopic("calibration", 3, "Calibrate X and Y", "Калибровать X и Y", "03-alignment/calibration.md"),
        makeTopic("sync-points", 3, "Align layers by points", "Совместить слои по точкам",
                  "03-alignment/sync-points.md"),
        makeTopic("sync-via", 3, "Align CAD by VIAs", "Совместить CAD по VIA", "03-alignment/sync-via.md"),
        makeTopic("photo-fit", 3, "Replace and fit a photo under CAD", "Заменить и подогнать фото под CAD",
                  "03-alignment/photo-fit.md"),
        makeTopic("drawing", 4, "Create CAD and trace the board", "Создать CAD и обвести плату",
                  "04-reconstruction/drawing.md"),
        makeTopic("outline", 4, "Board outline and holes", "Контур платы и отверстия", "04-reconstruction/outline.md"),
        makeTopic("gerber", 5, "Validate and export Gerber", "Проверить и экспортировать Gerber",
                  "05-output/gerber.md"),
    };
    return topics;
}

QString helpStageTitles(int stage, int language) {
    switch (stage) {
    case 1:
        return pick(language, "Getting started", "Начало работы");
    case 2:
        return pick(language, "Preparing images", "Подготовка изображений");
    case 3:
        return pick(language, "Calibration and alignment", "Калибровка и совмещение");
    case 4:
        return pick(language, "Reconstructing the board", "Восстановление платы");
    case 5:
        return pick(language, "Validation and export", "Проверка и экспорт");
    default:
        return QString();
    }
}

QString guideStageTitles(int stage, int language) {
    switch (stage) {
    case 1:
        return pick(language, "Getting started", "Начало работы");
    case 2:
        return pick(language, "Preparing photos", "Подготовка фотографий");
    case 3:
        return pick(language, "Calibration and alignment", "Калибровка и совмещение");
    case 4:
        return pick(language, "New photo under existing CAD", "Новое фото под готовым CAD");
    case 5:
        return pick(language, "CAD and electrical objects", "CAD и электрические объекты");
    case 6:
        return pick(language, "Board outline and mechanics", "Контур платы и механика");
    case 7:
        return pick(language, "Fabrication layers and export", "Технические слои и производство");
    case 8:
        return pick(language, "Troubleshooting", "Решение затруднений");
    case 9:
        return pick(language, "Practice and reference", "Практика и справочные материалы");
    default:
        return QString();
    }
}

Center::Center(QMenu *helpMenu, QWidget *mainWindow)
    : QObject(mainWindow), m_helpMenu(helpMenu), m_mainWindow(mainWindow) {
    if (m_helpMenu) {
        m_fullGuideAction = m_helpMenu->addAction(QString());
        connect(m_fullGuideAction, &QAction::triggered, this, [this] { openGuide(QString()); });

        m_stagesMenu = m_helpMenu->addMenu(QString());
        for (int stage = 1; stage <= 9; ++stage) {
            QAction *action = m_stagesMenu->addAction(QString());
            const QString section = QStringLiteral("stage:%1").arg(stage, 2, 10, QLatin1Char('0'));
            connect(action, &QAction::triggered, this, [this, section] { openGuide(section); });
            m_stageActions.append(action);
        }

        m_helpMenu->addSeparator();

        m_quickHelpMenu = m_helpMenu->addMenu(QString());
        for (const Topic &topic : helpTopics()) {
            QAction *action = m_quickHelpMenu->addAction(QString());
            action->setData(topic.id);
            const QString id = topic.id;
            connect(action, &QAction::triggered, this, [this, id] { open(id); });
            m_topicActions.append(action);
        }
    }
    setLanguage(m_language);
}

void Center::setLanguage(int language) {
    m_language = language;
    const bool russian = language == kLanguageRussian;
    if (m_helpMenu) {
        m_helpMenu->setTitle(russian ? QStringLiteral("Справка") : QStringLiteral("Help"));
    }
    if (m_fullGuideAction) {
        m_fullGuideAction->setText(pick(language, "Full user guide…", "Полное руководство пользователя…"));
    }
    if (m_stagesMenu) {
        m_stagesMenu->setTitle(pick(language, "Guide stages", "Руководство по этапам"));
    }
    if (m_quickHelpMenu) {
        m_quickHelpMenu->setTitle(pick(language, "Quick help (English)", "Краткая справка"));
    }
    for (int i = 0; i < m_stageActions.size(); ++i) {
        m_stageActions[i]->setText(QStringLiteral("%1. %2").arg(i + 1).arg(guideStageTitles(i + 1, language)));
    }
    const QList<Topic> &topics = helpTopics();
    for (int i = 0; i < m_topicActions.size() && i < topics.size(); ++i) {
        m_topicActions[i]->setText(russian ? topics[i].russianTitle : topics[i].englishTitle);
    }
}

void Center::open(const QString &topicId) {
    if (!m_mainWindow) {
        return;
    }
    QString title = pick(m_language, "Help", "Справка");
    for (const Topic &topic : helpTopics()) {
        if (topic.id == topicId) {
            title = m_language == kLanguageRussian ? topic.russianTitle : topic.englishTitle;
        }
    }
    reportUnavailable(title);
}

void Center::openGuide(const QString &sectionId) {
    Q_UNUSED(sectionId);
    if (!m_mainWindow) {
        return;
    }
    reportUnavailable(pick(m_language, "Full user guide", "Полное руководство пользователя"));
}

void Center::showAbout() {
    if (!m_mainWindow) {
        return;
    }
    reportUnavailable(pick(m_language, "About", "О программе"));
}

void Center::setUnavailableHandler(std::function<void(const QString &feature)> handler) {
    m_unavailable = std::move(handler);
}

void Center::reportUnavailable(const QString &feature) const {
    if (m_unavailable) {
        m_unavailable(feature);
    }
}

} // namespace Help
