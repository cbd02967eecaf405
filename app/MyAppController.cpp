/*
 * Gives the window a tray icon with a four-entry menu and decides what closing the window does.
 * onInit builds the tray and then hooks the window; onClose removes the event filter and the
 * tray's connections. The event filter turns a close into a hide while the tray is on screen and
 * into the application's quit path otherwise. A raise request from a second instance, a tray click
 * and the settings entry all bring the window back through showWindow.
 */
#include "MyAppController.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Instance/SingleInstance.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogManager.h"
#include "common/utils/AppExit.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

namespace {
// The page that the Settings entry opens.
const QString profileRoute = QStringLiteral("/profile");
// The menu's labels, in order; keys of the translation table.
const char* const menuKeys[] = {"全部继续", "全部暂停", "设置", "退出"};
}  // namespace

MyAppController::MyAppController(QWindow* window) : m_window(window) {}

MyAppController::~MyAppController() {
    // The menu is created without a parent, so this destructor has to delete it, while the tray
    // icon is owned by this controller as its parent.
    delete m_menu;
}

QString MyAppController::iconPath() {
    return QStringLiteral(":/qt/qml/Tarvio/assets/images/tray_icon/icon.ico");
}

void MyAppController::onInit() {
    _initTray();
    _initWindows();
}

void MyAppController::_initTray() {
    m_tray = new QSystemTrayIcon(QIcon(iconPath()), this);
    m_menu = new QMenu;
    const std::function<void()> handlers[] = {[this] { continueAll(); }, [this] { pauseAll(); },
                                              [this] { openSettings(); }, [this] { exitApp(); }};
    // 4 matches the entries of both menuKeys and handlers.
    for (int i = 0; i < 4; ++i) {
        QAction* action = m_menu->addAction(QString());
        // The object name keeps the untranslated key; the shown text is set by retranslate.
        action->setObjectName(QString::fromUtf8(menuKeys[i]));
        connect(action, &QAction::triggered, this, handlers[i]);
        m_actions << action;
    }
    // Called once right away so the labels are filled before the menu is first shown, then again
    // on each locale change.
    retranslate();
    connect(&Translation::instance(), &Translation::localeChanged, this,
            &MyAppController::retranslate);
    m_tray->setToolTip(QStringLiteral("tarvio"));
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MyAppController::onTrayActivated);
    m_tray->show();
}

void MyAppController::_initWindows() {
    if (m_window) m_window->installEventFilter(this);
    // Every way out is the quit path; a hidden or closed window alone ends nothing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(&SingleInstance::instance(), &SingleInstance::raiseRequested, this,
            &MyAppController::showWindow);
    // Said at the claim, before the log file was open.
    if (const QString why = SingleInstance::instance().aloneReason(); !why.isEmpty())
        LogManager::logger().w(why);
}

void MyAppController::onClose() {
    if (m_window) m_window->removeEventFilter(this);
    if (m_tray) {
        m_tray->hide();
        // Cuts the connections between the tray and this controller, so a click after shutdown
        // calls no handler.
        m_tray->disconnect(this);
    }
}

void MyAppController::retranslate() {
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions.at(i)->setText(Messages::translate(QString::fromUtf8(menuKeys[i])));
}

bool MyAppController::trayShown() const {
    // All three are needed: a visible icon does not help if the desktop has no tray host to show
    // it.
    return m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool MyAppController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        // ignore keeps the window open and returning true stops the event there; onWindowClose
        // then hides it or quits.
        event->ignore();
        onWindowClose();
        return true;
    }
    return Controller::eventFilter(watched, event);
}

void MyAppController::onWindowClose() {
    if (trayShown()) {
        if (m_window) m_window->hide();
        return;
    }
    // Without a tray nothing could bring a hidden window back.
    AppExit::instance().quit();
}

void MyAppController::showWindow() {
    if (!m_window) return;
    m_window->show();
    // Clears only the minimized bit and keeps the other states, so a maximized window comes back
    // maximized.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->requestActivate();
}

void MyAppController::onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Qt reports clicks, not presses: a left click shows the window; the context menu opens
    // on its own for the right button.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) showWindow();
}

void MyAppController::continueAll() {
    // Resumes paused tasks and those whose metadata fetch failed; other states are left alone.
    Async::runDetached(DownloadManager::instance().continueAllTasks(
        {DownloadStatus::Paused, DownloadStatus::FetchMetadataFailed}));
}

void MyAppController::pauseAll() {
    Async::runDetached(DownloadManager::instance().pauseAllTasks());
}

void MyAppController::openSettings() {
    showWindow();
    // Prevents a second copy of the profile page when it is already on top.
    if (Router::instance().currentRoute() != profileRoute) Router::instance().push(profileRoute);
}

void MyAppController::exitApp() {
    AppExit::instance().quit();
}
