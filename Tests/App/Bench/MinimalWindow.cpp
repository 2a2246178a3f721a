#include <QApplication>
#include <QWidget>

// The yardstick of the start-up benchmark: the least a Qt Widgets application does
// to put a window of the main window's size on screen.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1180, 760);
    window.show();
    return app.exec();
}
