#include "TextBytes.h"

std::string utf8Prefix(const QString& text, int limit) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit) return bytes.toStdString();
    qsizetype characters = 0; // UTF-16 units taken so far
    qsizetype size = 0;       // their UTF-8 bytes
    while (characters < text.size()) {
        const bool pair = text.at(characters).isHighSurrogate() && characters + 1 < text.size();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype length = text.mid(characters, units).toUtf8().size();
        if (size + length > limit) break;
        size += length;
        characters += units;
    }
    return text.left(characters).toUtf8().toStdString();
}
