// corvaset [PDF...]: the desktop program. PDFs named on the command line are added to its list.

#include "Application.h"

#include <QByteArray>
#include <QList>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

QByteArray currentFolder() {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return QByteArray::fromStdString(folder);
}

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    // The arguments as the file system's bytes (Qt has taken its own options out of argv): a name that
    // is no valid UTF-8 still names its file.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return app.run(Application::absolutePaths(arguments, currentFolder()));
}
