#pragma once

#include <QString>

// Info hashes in links and keys. Hashes compare without regard to letter case, so every key
// holds them in lower case.
class InfoHash {
public:
    // The lower-case hash of "...btih:<hash>..." or of a bare 40-hex text; empty otherwise.
    static QString of(const QString& text);
    // The link with the hash after "btih:" in lower case; anything else unchanged.
    static QString normalizedMagnet(const QString& magnet);
    static bool isHex40(const QString& text);
    // What a user typed or pasted: an http(s) URL (checked first, on the trimmed text, in any
    // letter case) gives the empty text even when it contains 40 hex digits; otherwise the
    // first 40-hex run in lower case, or the empty text.
    static QString ofUserInput(const QString& text);
    static bool isHttpUrl(const QString& text);
};
