#pragma once

#include "toolkit/Controller.h"

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWindow;

// The root controller: the tray icon with its menu, and what closing the window means.
class MyAppController : public Controller {
    Q_OBJECT
public:
    explicit MyAppController(QWindow* window);
    ~MyAppController() override;

    void onInit() override;
    void onClose() override;

    // The close button: the window hides while a tray icon shows, else the application ends.
    void onWindowClose();
    void showWindow();

    QSystemTrayIcon* tray() const { return m_tray; }
    QMenu* menu() const { return m_menu; }
    // Whether a tray icon is actually on screen (there is a tray host and the icon is shown).
    bool trayShown() const;

    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void continueAll();
    void pauseAll();
    void openSettings();
    void exitApp();

    static QString iconPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _initTray();
    void _initWindows();
    void retranslate();

    QPointer<QWindow> m_window;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QList<QAction*> m_actions;
};
