// The baseline of the start-up benchmark: an empty Qt main window shown
// maximised, in a program that links Qt Widgets and nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("bare window");
    window.showMaximized();
    return app.exec();
}
