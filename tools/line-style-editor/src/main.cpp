/*
 * Starts the application, registering the resources before the window icon is loaded from its
 * resource path, then shows the main window and runs the event loop.
 */
#include "EditorResources.h"
#include "MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    registerEditorResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/64px/norvia_stroke.png")));
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf8"));
    MainWindow window;
    window.show();
    return app.exec();
}
