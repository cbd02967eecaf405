#pragma once

#include <QString>

// The one place that makes a magnet link from an info hash and reads a hash from a link or a
// text. Hashes compare without regard to letter case, so every key holds them in lower-case
// hex; a link carries the hash as it was given.
class InfoHash {
public:
    // The link of a hash and nothing else: no tracker, web seed or name. Empty for a text
    // that is no hash.
    static QString magnetOf(const QString& hash);
    // 40 hex digits, or 32 base32 letters.
    static bool isValid(const QString& text);
    static bool isHex40(const QString& text);

    // The lower-case hex hash of a bare hash or of the "xt=urn:btih:" of a link; empty
    // otherwise.
    static QString of(const QString& text);
    // The hash of a text that should hold one and nothing else: the hash alone, the hash
    // followed by link parameters ("&tr=..."), or a link; in its letter case, without anything
    // that came with it. Empty when the text holds no hash.
    static QString ofField(const QString& text);
    // The first run of exactly 40 hex digits anywhere in the text, in its letter case.
    static QString firstHexRun(const QString& text);
    // The link with its hash in lower-case hex; anything else unchanged.
    static QString normalizedMagnet(const QString& magnet);
    // What a user typed or pasted: an http(s) URL (checked first, on the trimmed text, in any
    // letter case) gives the empty text even when it contains 40 hex digits; otherwise the
    // first 40-hex run in lower case, or the empty text.
    static QString ofUserInput(const QString& text);
    static bool isHttpUrl(const QString& text);
};
