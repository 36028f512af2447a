#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Larkspan");
    QMainWindow window;
    window.setWindowTitle("Larkspan");
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
