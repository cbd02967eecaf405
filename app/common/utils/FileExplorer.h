#pragma once

#include <QString>

// Shows downloads in the desktop's file manager. A file is revealed through the freedesktop
// file-manager interface where a file manager offers it, else its folder is opened with the
// default handler. Nothing here runs a shell or opens a downloaded file itself.
class FileExplorer {
public:
    // Reveals a file, opens a folder, or opens the parent of an entry that is gone; problems
    // are logged, never thrown.
    static void openAndSelectFile(const QString& path);
    static void openFolder(const QString& path);
    // Opens a file with its default application; a file that could run (an executable, a
    // script, a desktop launcher) is revealed instead.
    static void openFile(const QString& path);
    static bool couldRun(const QString& path);

private:
    static void revealFile(const QString& path);
};
