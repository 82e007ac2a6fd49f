// corvaset [PDF...]: the desktop program. PDFs named on the command line are added to its list.

#include "Application.h"

#include <QByteArray>
#include <QList>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// `path` as an absolute path, byte for byte: a relative one is taken against the current folder.
QByteArray absolutePath(const QByteArray& path) {
    if (path.startsWith('/')) return path;
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return path;
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return QByteArray::fromStdString(folder) + (folder.ends_with('/') ? "" : "/") + path;
}

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    // The arguments as the file system's bytes (Qt has taken its own options out of argv): a name that
    // is no valid UTF-8 still names its file.
    QList<QByteArray> files;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0') files << absolutePath(QByteArray(argv[i]));
    return app.InitInstance(files);
}
