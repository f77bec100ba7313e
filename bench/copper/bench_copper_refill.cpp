#include "copperrefill.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    CADProject project;
    QString error;
    if (!readProjectFile(QStringLiteral("/tmp/i19board/video.vlm"), &project, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    for (int run = 0; run < 3; ++run) {
        QList<ProjectImage> layers = project.layers();
        QElapsedTimer t;
        t.start();
        const QString problems = refillCopperAreas(layers, project.viaLinks(), &project.componentInstances(), true);
        std::printf("forced refill %.1f ms\n", t.nsecsElapsed() / 1e6);
        std::printf("problems: %s\n", qPrintable(problems));
        for (const ProjectImage &layer : layers)
            for (const CopperArea &a : layer.copperAreas())
                std::printf("  %s %s valid=%d err=%s warnings=%d rings=%d\n", qPrintable(layer.id()), qPrintable(a.id),
                            a.fill_valid, qPrintable(a.fill_error), int(a.fill_warnings.size()),
                            int(a.fill_path.toSubpathPolygons().size()));
        QElapsedTimer t2;
        t2.start();
        refillCopperAreas(layers, project.viaLinks(), &project.componentInstances(), false);
        std::printf("unchanged refill %.1f ms\n", t2.nsecsElapsed() / 1e6);
    }
    return 0;
}
