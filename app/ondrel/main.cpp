// The Ondrel desktop application.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ondrel");
    QMainWindow w;
    w.setWindowTitle("Ondrel");
    w.resize(812, 594);
    w.show();
    return app.exec();
}
