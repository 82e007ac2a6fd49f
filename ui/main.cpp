// corvaset [PDF...]: the desktop program. PDFs named on the command line are added to its list.

#include "Application.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    Application app(argc, argv);
    QStringList files;
    for (const QString& argument : app.arguments().mid(1))
        files << QFileInfo(argument).absoluteFilePath();
    return app.InitInstance(files);
}
