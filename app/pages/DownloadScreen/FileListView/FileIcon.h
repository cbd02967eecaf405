#pragma once

#include <QString>

// File-type icons of the file tree: an icon key by the file name's extension, and the key's
// glyph in the icon font (FontAwesome 4.7 code points).
class FileIcon {
public:
    // Key of the first kind whose extensions hold the text after the last "."; case counts.
    static QString findIcon(const QString& fileName);
    // The glyph for a key; a key without one of its own gets the cog.
    static QString glyph(const QString& key);
};
