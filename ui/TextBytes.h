#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Text between the batch layer, which keeps paths and names as the file system's bytes, and the
// windows. File names go through the file system's encoding, so a name that is no valid UTF-8 still
// shows and still names its file when it comes back.

inline QString fromBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// `text` in UTF-8, at most its first `limit` bytes, never cut inside a character.
std::string utf8Prefix(const QString& text, int limit);
