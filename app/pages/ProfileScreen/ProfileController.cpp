/*
 * Backs the profile page. It mirrors the signed-in user's locale and recommendation flag, saving
 * each change locally before syncing it through the provider. The download-count field is
 * formatted as it is typed. It reaches the download manager only on apply or when the page closes,
 * and only if it differs from the value last applied. Sharing takes an info hash from the
 * clipboard or the dialog's text, builds a magnet link, resolves it and shares the torrent; a
 * round counter lets a cancelled dialog ignore a share that finishes later.
 */
#include "pages/ProfileScreen/ProfileController.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Authentication/authentication.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Locale/AppLocale.h"
#include "Core/Log/LogAreas.h"
#include "common/utils/AppExit.h"
#include "pages/ProfileScreen/ProfileProvider.h"
#include "pages/ProfileScreen/ProfileSync.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"
#include "widgets/Formatter/NumericalRangeFormatter.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

namespace {
const QString searchRoute = QStringLiteral("/search");
}  // namespace

// localeIndex matches each value exactly against the stored locale, so case matters: "ja_jp" does
// not match "ja_JP".
const QList<ProfileController::Language>& ProfileController::languageList() {
    static const QList<Language> list{
        {QStringLiteral("English"), QStringLiteral("en_US")},
        {QStringLiteral("简体中文"), QStringLiteral("zh_CN")},
        {QStringLiteral("繁體中文"), QStringLiteral("zh_TW")},
        {QStringLiteral("日本語"), QStringLiteral("ja_jp")},
        {QStringLiteral("한국어"), QStringLiteral("ko_kr")},
        {QStringLiteral("Русский"), QStringLiteral("ru_RU")},
        {QStringLiteral("Français"), QStringLiteral("fr_FR")},
        {QStringLiteral("Tiếng Việt"), QStringLiteral("vi_VN")},
        {QStringLiteral("ภาษาไทย"), QStringLiteral("th_TH")},
        {QStringLiteral("Filipino"), QStringLiteral("fil_PH")},
        {QStringLiteral("Indonesia"), QStringLiteral("id_ID")},
        {QStringLiteral("Melayu"), QStringLiteral("ms_MY")},
        {QStringLiteral("ئۇيغۇرچە"), QStringLiteral("ug_CN")},
        {QStringLiteral("العربية"), QStringLiteral("ar_SA")},
    };
    return list;
}

// Starts from the app's locale and the manager's current running limit. The applied copy equals
// the text, so applyDownloadTasks does nothing until the field changes.
ProfileController::ProfileController(ProfileProvider* provider)
    : m_provider(provider),
      m_locale(AppLocale::name()),
      m_downloadTasks(QString::number(DownloadManager::instance().maxRunning())),
      m_appliedDownloadTasks(m_downloadTasks) {}

// The signed-in profile's locale replaces the app locale read at construction; both signals fire
// even when nothing changed.
void ProfileController::onInit() {
    m_locale = SignedInUser::profile().profile.locale;
    m_autoRecommend = SignedInUser::autoRecommend();
    emit localeChanged();
    emit autoRecommendChanged();
}

// Linear search by value; for example "zh_TW" gives 2.
int ProfileController::localeIndex() const {
    const QList<Language>& list = languageList();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).value == m_locale) return int(i);
    return -1;
}

// Closing the page applies a pending download count, so an edit that was never confirmed still
// takes effect.
void ProfileController::onClose() {
    applyDownloadTasks();
}

bool ProfileController::onBackRequested() {
    backToSearchOrPop();
    return true;
}

// When the page below this one is a main route (say the stack is "/search", "/profile"), this page
// is replaced by the search page. Otherwise, including on a one-page stack, it pops with an empty
// result.
void ProfileController::backToSearchOrPop() {
    static const QStringList mainRoutes{searchRoute, QStringLiteral("/download"),
                                        QStringLiteral("/profile"), QStringLiteral("/backend")};
    Router& router = Router::instance();
    const QStringList stack = router.stackNames();
    if (stack.size() >= 2 && mainRoutes.contains(stack.at(stack.size() - 2)))
        router.replace(searchRoute);
    else
        router.backWithResult({});
}

QVariantList ProfileController::languages() const {
    QVariantList list;
    for (const auto& [label, value] : languageList())
        list << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    return list;
}

QString ProfileController::userName() const {
    return SignedInUser::profile().username;
}

void ProfileController::changeLanguage(const QString& value) {
    Async::runDetached(changeLanguageTask(value));
}

// The locale is applied and saved even when unchanged; only the signal is skipped. The server sync
// comes last.
QCoro::Task<> ProfileController::changeLanguageTask(QString value) {
    if (m_locale != value) {
        m_locale = value;
        emit localeChanged();
    }
    AppLocale::set(value);
    SignedInUser::profile().profile.locale = value;
    SignedInUser::save(SignedInUser::profile());
    co_await ProfileSync::instance().sync(m_provider);
}

// Unlike the language, an unchanged value stops here, before anything is saved or synced.
void ProfileController::setAutoRecommend(bool on) {
    if (on == m_autoRecommend) return;
    m_autoRecommend = on;
    emit autoRecommendChanged();
    SignedInUser::profile().profile.setAutoRecommend(on);
    SignedInUser::save(SignedInUser::profile());
    Async::runDetached(ProfileSync::instance().sync(m_provider));
}

void ProfileController::setDownloadTasksText(const QString& text) {
    if (text == m_downloadTasks) return;
    m_downloadTasks = text;
    emit downloadTasksChanged();
}

// The formatter gets both the current and the edited text and returns the text to keep, which is
// handed back for the field to show.
QString ProfileController::editDownloadTasks(const QString& text) {
    const NumericalRangeFormatter range(1, 256);
    setDownloadTasksText(range.format(m_downloadTasks, text));
    return m_downloadTasks;
}

void ProfileController::applyDownloadTasks() {
    bool ok = false;
    const int count = m_downloadTasks.toInt(&ok);
    // Rejects a non-number, a value outside 1 to 256, and a value already applied; for example,
    // "8" after "8" was applied sends nothing.
    if (!ok || count < 1 || count > 256 || m_downloadTasks == m_appliedDownloadTasks) return;
    m_appliedDownloadTasks = m_downloadTasks;
    Async::runDetached(DownloadManager::instance().setDownloadTasks(count));
}

void ProfileController::openAbout() {
    Router::instance().push(QStringLiteral("/about"));
}

void ProfileController::signOut() {
    Async::runDetached(signOutTask());
}

QCoro::Task<> ProfileController::signOutTask() {
    // The tasks stop before the account they belong to is signed out. GCC rejects the default
    // status list inside a co_await expression, so the call stands on its own.
    auto pause = DownloadManager::instance().pauseAllTasks();
    co_await std::move(pause);
    co_await authentication::SignOut();
}

void ProfileController::quitApp() {
    AppExit::instance().quit();
}

// Tries the magnet parameter first and falls back to the first hex run, which is lowered here.
std::optional<QString> ProfileController::infoHashIn(const QString& text) {
    QString hash = InfoHash::of(text);
    if (hash.isEmpty()) hash = InfoHash::firstHexRun(text).toLower();
    if (hash.isEmpty()) return std::nullopt;
    return hash;
}

void ProfileController::setShareText(const QString& text) {
    if (text == m_shareText) return;
    m_shareText = text;
    emit shareChanged();
}

// Prefills the dialog with a magnet link built from the clipboard's hash, or leaves it empty; the
// error line is hidden for the new attempt.
void ProfileController::openShareDialog() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const auto hash = infoHashIn(clipboard ? clipboard->text() : QString());
    m_shareText = hash ? InfoHash::magnetOf(*hash) : QString();
    m_shareErrorHidden = true;
    m_shareDialogOpen = true;
    emit shareChanged();
}

// Raising the round makes a running share skip its state reset when it finishes or fails.
void ProfileController::cancelShare() {
    if (!m_shareDialogOpen) return;
    // A running share goes on by itself; the dialog no longer waits for it.
    ++m_shareRound;
    m_sharing = false;
    m_shareDialogOpen = false;
    emit shareChanged();
}

void ProfileController::confirmShare() {
    Async::runDetached(confirmShareTask());
}

QCoro::Task<> ProfileController::confirmShareTask() {
    // Ignores a second confirm while a share runs, and any confirm while the dialog is closed.
    if (m_sharing || !m_shareDialogOpen) co_return;
    const auto hash = infoHashIn(m_shareText);
    if (!hash) {
        qCDebug(lcAccounts) << "输入的磁链不包含有效的infohash";
        m_shareErrorHidden = false;
        emit shareChanged();
        co_return;
    }
    qCDebug(lcAccounts).noquote() << "infohash: " + *hash;
    QPointer<ProfileController> self(this);
    // This share's round; a cancel or a newer share raises m_shareRound, so the checks below drop
    // this result.
    const quint64 round = ++m_shareRound;
    m_sharing = true;
    m_shareErrorHidden = true;
    emit shareChanged();
    try {
        co_await shareTorrentInBackground(InfoHash::magnetOf(*hash));
    } catch (...) {
        // The exception still propagates, but first the dialog closes if this share is still the
        // current one; members are reached through self, since the page may be gone.
        if (self && self->m_shareRound == round) {
            self->m_sharing = false;
            self->m_shareDialogOpen = false;
            emit self->shareChanged();
        }
        throw;
    }
    if (!self || m_shareRound != round) co_return;
    m_sharing = false;
    m_shareDialogOpen = false;
    emit shareChanged();
}

QCoro::Task<std::optional<api::ResolveResult>> ProfileController::getResult(QString link) {
    auto resolving = DownloadManager::instance().resolveResult(std::move(link));
    co_return co_await std::move(resolving);
}

// A failed resolve only logs a line and returns normally; the caller then closes the dialog as on
// success.
QCoro::Task<> ProfileController::shareTorrentInBackground(QString link) {
    const auto result = co_await getResult(link);
    if (!result) {
        qCDebug(lcAccounts) << "resolveResult is null";
        co_return;
    }
    co_await DownloadManager::instance().shareTorrentWithResolve(*result, true);
}
