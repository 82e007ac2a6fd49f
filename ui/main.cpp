// corvaset [PDF...]: the desktop program. PDFs named on the command line are added to its list.
// corvaset --help and corvaset --version print the usage and the version, and end.

#include "Application.h"
#include "ProductIdentity.h"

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

#include <cstdio>
#include <cstring>

namespace {

constexpr char kUsage[] =
    "Usage: corvaset [PDF...]\n"
    "Opens the Lumarch window with the PDF files named here in its list; when the program already runs\n"
    "for this user, hands the files to it instead. Files that are not PDF files are passed over.\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is opened or a running program is looked for; "--" ends the
    // options, so that a file of either name can still be added.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            if (help)
                std::fputs(kUsage, stdout);
            else
                std::printf("%s (%s) %s\n", Product::kProgram, Product::kName, Product::kVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    Application app(argc, argv);
    // The arguments as the file system's bytes (Qt has taken its own options out of argv): a name that
    // is no valid UTF-8 still names its file.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return app.run(Application::absolutePaths(arguments, currentFolder()));
}
