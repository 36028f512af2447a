// The baseline of the start-up benchmark: a bare Qt Widgets program with one empty main window of the app's
// size, and nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
