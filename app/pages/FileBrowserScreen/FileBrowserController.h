#pragma once

#include "toolkit/Controller.h"
#include "widgets/FileBrowser/DirectoryBrowserController.h"

#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

// The file browser over the download folders: the route's argument is the folder it starts in
// and the root it never climbs above.
class FileBrowserController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(DirectoryBrowserController* browser READ browser CONSTANT)
    Q_PROPERTY(QString rootPath READ rootPath CONSTANT)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionModeChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool isInChildDir READ isInChildDir NOTIFY locationChanged)
    Q_PROPERTY(bool isInDownloadRootDir READ isInDownloadRootDir NOTIFY locationChanged)
    Q_PROPERTY(QStringList sortChoices READ sortChoices CONSTANT)
public:
    // What the page asks of the task manager.
    struct Downloads {
        std::function<QString()> downloadDir;
        // Save paths of the tasks that are writing now.
        std::function<QStringList()> busyPaths;
    };

    FileBrowserController(const QVariant& argument, Downloads downloads);

    void onInit() override;
    bool onBackRequested() override;

    DirectoryBrowserController* browser() { return &m_browser; }
    QString rootPath() const { return m_rootPath; }
    bool selectionMode() const { return m_selectionMode; }
    int selectedCount() const;
    bool isInChildDir() const;
    bool isInDownloadRootDir() const;

    // The sort dialog's entries, shown as written.
    static QStringList sortChoices();
    Q_INVOKABLE void sortBy(int choice);
    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void pressAndHoldRow(int row);
    Q_INVOKABLE void setRowSelected(int row, bool selected);
    Q_INVOKABLE void closeSelection();
    // The bar's leading arrow and its up arrow.
    Q_INVOKABLE void backArrow();
    Q_INVOKABLE void upArrow();
    // The system back key: leaves selection mode, then climbs to the root, then leaves.
    Q_INVOKABLE void handleBack();
    // Makes the folder and enters it; false (with a notice) for a name that is not one entry.
    Q_INVOKABLE bool createFolder(const QString& name);
    Q_INVOKABLE void shareSelected();
    Q_INVOKABLE void deleteSelected();
    QCoro::Task<> deleteSelectedEntries();

    // Whether `path` lies inside `folder`, compared by whole path components.
    static bool isInside(const QString& path, const QString& folder);
    static bool isValidFolderName(const QString& name);

signals:
    void selectionModeChanged();
    void selectionChanged();
    void locationChanged();

private:
    void setSelectionMode(bool on);
    void leave();
    bool isBusy(const QString& path) const;

    DirectoryBrowserController m_browser;
    QVariant m_argument;
    Downloads m_downloads;
    QString m_rootPath;
    bool m_selectionMode = false;
};
