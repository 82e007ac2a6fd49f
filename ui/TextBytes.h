#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <QList>
#include <QUrl>

#include <string>
#include <vector>

class QLineEdit;

// Text between the batch layer, which keeps paths and names as the file system's bytes, and the
// windows. A path is shown through the file system's encoding (UTF-8); bytes that are no UTF-8 show
// as U+FFFD, the replacement character, which marks the name as shown in part only. Such a path
// still names its file: the windows hand on the bytes they were given (the job list's rows, the
// folder picker's folders, the path fields below, dropped and handed-over files), never the text
// shown.

// `bytes` as shown: lossy where they are no UTF-8.
inline QString fromBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Text the user typed or chose, as the file system's bytes.
inline std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// A field that shows a path: showPath shows `bytes` and keeps them; pathIn gives them back unchanged
// as long as the field shows what showPath put there, and the user's text (toBytes) once it was
// edited. So a path that is no UTF-8 leaves the field as it came, unless the user changed it.
void showPath(QLineEdit& field, const std::string& bytes);
std::string pathIn(const QLineEdit& field);

// The file URL of `path` (the file system's bytes; a relative one is taken against the current
// folder), its bytes percent-encoded as they stand, also where they are no UTF-8.
QUrl fileUrl(const std::string& path);

// The path of a local file's URL as the file system's bytes.
std::string localPath(const QUrl& url);

// Whether `bytes` are valid UTF-8, so that text shows them whole.
bool isUtf8(const std::string& bytes);

// The local files among dropped `urls`, as the file system's bytes: a URL's percent-encoded bytes
// are taken as they stand, also where they are no UTF-8 ("file:///r%E9sum%E9.pdf").
std::vector<std::string> localFiles(const QList<QUrl>& urls);

// `text` in UTF-8, at most its first `limit` bytes, never cut inside a character.
std::string utf8Prefix(const QString& text, int limit);
