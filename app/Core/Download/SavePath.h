#pragma once

#include <QString>

// Paths built from names the client did not choose (the service's, a torrent's, the engine's):
// such a name becomes one path component, so the result stays inside the folder it is put in.
class SavePath {
public:
    // The name as one component: separators and control characters go, "." and ".." and an
    // empty name become "download".
    static QString component(const QString& name);
    // folder + "/" + component(name), cleaned.
    static QString join(const QString& folder, const QString& name);
    // Whether `path` lies inside `folder` (the folder itself does not count).
    static bool isInside(const QString& folder, const QString& path);
};
