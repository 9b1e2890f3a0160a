// tovirak-manual-shots SHOTS OUTDIR [--only NAME]... [--list WINDOW [STATE,...]]
//
// Takes the manual's pictures: opens every window of the program on the demo
// library (offscreen, fixed size and fonts), brings it into the state each
// shot of the list SHOTS asks for and writes OUTDIR/NAME.png with numbered
// markers on the listed controls. Also writes OUTDIR/windows.txt, the
// program's windows with their help topics and shots.
//
// Any shot that cannot be taken as listed (window renamed or not opening,
// state not reached, control missing or hidden) is reported by name and the
// program ends with status 1; no picture is written for it.
//
// A document the program makes during a shot (labels-printed) is kept as
// OUTDIR/NAME.docx.
//
// --list WINDOW prints the named, visible controls of a window (in a state),
// for writing the list.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStyleFactory>
#include <QTextStream>
#include <QVariant>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

#include "app/identity.h"
#include "manual/shot_list.h"
#include "manual/tour_states.h"
#include "manual/window_tour.h"
#include "ui/dialogs.h"

namespace {

QString currentShot;

// A window that never closes would hang the build: the alarm ends the run.
void onAlarm(int) {
    static const char text[] = "tovirak-manual-shots: a shot took longer than 120 s; stopped\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(3);
}

int helpTopicOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (QVariant t = w->property("helpTopic"); t.isValid()) return t.toInt();
    return 0;
}

void listControls(QWidget* shown, QWidget* frame) {
    QTextStream out(stdout);
    out << "window " << shown->objectName() << " topic " << helpTopicOf(shown) << "\n";
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisible() || w->objectName().startsWith("qt_")) continue;
        out << "  " << w->objectName() << "  " << w->metaObject()->className() << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    app::setApplicationIdentity();
    QLocale::setDefault(QLocale::c());
    ui::showLabelsAsPlainText(&application);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Liberation Sans", 9));

    QStringList args = application.arguments().mid(1);
    QStringList only;
    QString listWindow, listStates;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--only" && i + 1 < args.size()) {
            only << args[i + 1];
            args.remove(i, 2);
            --i;
        } else if (args[i] == "--list" && i + 1 < args.size()) {
            listWindow = args[i + 1];
            if (i + 2 < args.size() && !args[i + 2].startsWith("--")) {
                listStates = args[i + 2];
                args.remove(i + 2);
            }
            args.remove(i, 2);
            --i;
        }
    }
    std::signal(SIGALRM, onAlarm);

    if (!listWindow.isEmpty()) {
        try {
            manual::WindowTour tour;
            alarm(120);
            tour.visit(listWindow, listStates.isEmpty() ? QStringList() : listStates.split(','), listControls);
            for (const QString& m : tour.messages()) std::fprintf(stderr, "message: %s\n", qPrintable(m));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tovirak-manual-shots: %s\n", e.what());
            return 1;
        }
        return 0;
    }

    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tovirak-manual-shots SHOTS OUTDIR [--only NAME]... | --list WINDOW [STATES]\n");
        return 2;
    }
    // The tour works in the demo library's folder: paths are made absolute first.
    const QString outDir = QFileInfo(args[1]).absoluteFilePath();
    std::vector<manual::Shot> shots;
    try {
        shots = manual::readShotList(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovirak-manual-shots: %s: %s\n", qPrintable(args[0]), e.what());
        return 1;
    }
    QDir().mkpath(outDir);

    int failures = 0;
    std::map<QString, int> topics;          // window key: help topic
    std::map<QString, QStringList> byWindow;  // window key: its shots
    try {
        manual::WindowTour tour;
        for (const manual::Shot& shot : shots) {
            if (!only.isEmpty() && !only.contains(shot.name)) continue;
            currentShot = shot.name;
            const QString file = outDir + "/" + shot.name + ".png";
            QFile::remove(file);
            alarm(120);
            const int documentsBefore = tour.openedDocuments().size();
            try {
                tour.visit(shot.window, shot.states, [&](QWidget* shown, QWidget* frame) {
                    QList<QWidget*> controls;
                    for (const QString& name : shot.controls) controls << manual::findControl(shown, frame, name);
                    topics[shot.window] = helpTopicOf(shown);
                    const QImage picture = manual::markedPicture(frame, controls);
                    if (!picture.save(file, "PNG")) throw manual::ShotError("cannot write " + file);
                });
                byWindow[shot.window] << shot.name;
                // A document the program made in the shot (a printed sheet)
                // is kept beside the picture, as NAME and its own suffix.
                if (tour.openedDocuments().size() > documentsBefore) {
                    const QFileInfo made(tour.openedDocuments().last());
                    const QString copy = outDir + "/" + shot.name + "." + made.suffix();
                    QFile::remove(copy);
                    if (!QFile::copy(made.absoluteFilePath(), copy))
                        throw manual::ShotError("cannot keep the document " + made.absoluteFilePath());
                }
            } catch (const std::exception& e) {
                QFile::remove(file);
                std::fprintf(stderr, "tovirak-manual-shots: shot %s (line %d, window %s): %s\n",
                             qPrintable(shot.name), shot.line, qPrintable(shot.window), e.what());
                ++failures;
            }
            alarm(0);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovirak-manual-shots: %s\n", e.what());
        return 1;
    }
    // The index is written only for a complete set: the build takes it as
    // the sign that every picture is there.
    if (failures) {
        std::fprintf(stderr, "tovirak-manual-shots: %d shot(s) failed\n", failures);
        QFile::remove(outDir + "/windows.txt");
        return 1;
    }
    if (only.isEmpty()) {
        QFile index(outDir + "/windows.txt");
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "tovirak-manual-shots: cannot write %s\n", qPrintable(index.fileName()));
            return 1;
        }
        QTextStream out(&index);
        out << "# window | objectName | help topic | shots\n";
        for (const manual::WindowInfo& w : manual::windowTable())
            out << w.key << " | " << w.objectName << " | " << (topics.count(w.key) ? topics[w.key] : 0) << " | "
                << byWindow[w.key].join(' ') << "\n";
    }
    return 0;
}
