/*
 * Moves paths between raw bytes, Qt text and file URLs while keeping bytes that are not UTF-8.
 * showPath() leaves the original bytes on the field as dynamic properties, where pathIn() finds
 * them. localFiles() passes each local URL through localPath().
 */
#include "TextBytes.h"

#include <QDir>
#include <QLineEdit>
#include <QVariant>

namespace {

constexpr char kShownPathBytes[] = "lumarchPathBytes";
constexpr char kShownPathText[] = "lumarchPathText";

} // namespace

void showPath(QLineEdit& field, const std::string& bytes) {
    const QString text = fromBytes(bytes);
    field.setText(text);
    field.setProperty(kShownPathBytes, QByteArray::fromStdString(bytes));
    field.setProperty(kShownPathText, text);
}

std::string pathIn(const QLineEdit& field) {
    const QVariant shown = field.property(kShownPathText);
    // Compared by text, so an edit that is typed back to the shown text still returns the original
    // bytes.
    if (shown.isValid() && field.text() == shown.toString())
        return field.property(kShownPathBytes).toByteArray().toStdString();
    return toBytes(field.text());
}

QUrl fileUrl(const std::string& path) {
    QByteArray absolute = QByteArray::fromStdString(path);
    if (!absolute.startsWith('/')) {
        QByteArray folder = QFile::encodeName(QDir::currentPath());
        // Only the root folder already ends with a slash.
        if (!folder.endsWith('/')) folder += '/';
        absolute.prepend(folder);
    }
    // Slashes stay as separators; a byte E9 becomes %E9 and a literal percent sign %25.
    return QUrl::fromEncoded("file://" + absolute.toPercentEncoding("/"));
}

std::string localPath(const QUrl& url) {
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (const QString host = url.host(); !host.isEmpty()) path = "//" + host.toUtf8() + path;
    return path.toStdString();
}

bool isUtf8(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    // Invalid bytes decode to U+FFFD, which encodes as different bytes, so the round trip no
    // longer matches.
    return QString::fromUtf8(raw).toUtf8() == raw;
}

std::vector<std::string> localFiles(const QList<QUrl>& urls) {
    std::vector<std::string> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        std::string path = localPath(url);
        if (!path.empty()) files.push_back(std::move(path));
    }
    return files;
}

std::string utf8Prefix(const QString& text, int limit) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit) return bytes.toStdString();
    qsizetype characters = 0; // UTF-16 units taken so far
    qsizetype size = 0;       // their UTF-8 bytes
    while (characters < text.size()) {
        // A surrogate pair is measured as one unit, since half a pair has no UTF-8 form.
        const bool pair = text.at(characters).isHighSurrogate() && characters + 1 < text.size();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype length = text.mid(characters, units).toUtf8().size();
        // With limit 2, "aé" takes 1 byte for "a"; "é" would make 3, so only "a" is returned.
        if (size + length > limit) break;
        size += length;
        characters += units;
    }
    return text.left(characters).toUtf8().toStdString();
}
