#include "duduvedoTest.h"

#include <QApplication>
#include <QStringList>

#include <csignal>

int main(int argc, char* argv[])
{
    // The signal of a write past the file size limit (ulimit -f) would end the program with all
    // it holds; ignored, the write fails with "File too large", and the save that made it says
    // so and keeps the earlier file. The script engine's process inherits this.
    std::signal(SIGXFSZ, SIG_IGN);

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
