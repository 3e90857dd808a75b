#include "duduvedoTest.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    // Plug-in folders beside the program, for an installation that carries its own.
    QStringList paths = QCoreApplication::libraryPaths();
    paths << QStringLiteral(".") << QStringLiteral("imageformats") << QStringLiteral("platforms")
          << QStringLiteral("sqldrivers");
    QCoreApplication::setLibraryPaths(paths);

    QApplication app(argc, argv);
    int result = 0;
    {
        duduvedoTest dialog(nullptr, Qt::WindowFlags());
        dialog.show();
        result = app.exec();
    }
    return result;
}
