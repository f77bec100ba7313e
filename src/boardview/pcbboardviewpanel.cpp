#include "pcbboardviewpanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace PcbBoardView {

Panel::Panel(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    m_notice = new QLabel(QStringLiteral("Clean PCB view is not available in this build yet."), this);
    m_notice->setObjectName(QStringLiteral("cleanPcbNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_notice);
}

void Panel::setBackgroundMode(int mode) {
    m_backgroundMode = mode;
}

void Panel::setProject(const CADProject *project) {
    m_project = project;
}

void Panel::setShowElectricalPath(bool show) {
    m_showElectricalPath = show;
}

void Panel::refreshIssues() {}

void Panel::setOpenInCadCallback(std::function<void(const Selection &)> callback) {
    m_openInCad = std::move(callback);
}

void Panel::clear() {}

} // namespace PcbBoardView
