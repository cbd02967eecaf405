/*
 * Builds the user interface root: a route table mapping each path to a QML page, a factory for
 * that page's binding, and a transition. mount hands the table to the router, tells IntentManager
 * the start route, and opens the initial route; configureStyle sets the Quick Controls look;
 * registerController stores the tray-and-window controller in the locator.
 */
#include "MyApp.h"

#include "Core/Intent/IntentManager.h"
#include "Core/Log/LogAreas.h"
#include "Global.h"
#include "MyAppController.h"
#include "common/style/AppFonts.h"
#include "pages/AboutScreen/AbountBinding.h"
#include "pages/ActiveStatisticsScreen/ActiveStatisticsBinding.h"
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataBinding.h"
#include "pages/BackendScreen/BackendBinding.h"
#include "pages/DownloadScreen/DownloadBinding.h"
#include "pages/FileBrowserScreen/FileBrowserBinding.h"
#include "pages/ForgetPasswordScreen/ForgotPasswordBinding.h"
#include "pages/IndexScreen/IndexBinding.h"
#include "pages/ProfileScreen/ProfileBinding.h"
#include "pages/RequestValidationScreen/RequestValidationBinding.h"
#include "pages/ScanQRCodeScreen/ScanQRCodeBinding.h"
#include "pages/SearchScreen/SearchBinding.h"
#include "pages/SearchTrendsScreen/SearchTrendsBinding.h"
#include "pages/SignIn/SignInBinding.h"
#include "pages/SignUp/SignUpBinding.h"
#include "pages/VerificationScreen/VerificationBinding.h"
#include "toolkit/Locator.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QDebug>
#include <QQuickStyle>

namespace {
// The lambda makes a new B on each call, so each use of the factory gets its own binding instead
// of one shared instance.
template <class B>
std::function<std::unique_ptr<Binding>()> binding() {
    return [] { return std::make_unique<B>(); };
}
}  // namespace

std::vector<Route> MyApp::routes() {
    // /notFound has no binding factory, so its page runs without one; the download, backend,
    // syncLocalData, profile, search and searchTrends routes use no transition, and the last field
    // is null for every route.
    return {
        {QStringLiteral("/index"), QStringLiteral("pages/IndexScreen/IndexScreen.qml"),
         binding<IndexBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/notFound"), QStringLiteral("pages/NotFoundScreen/NotFoundScreen.qml"),
         nullptr, Transition::Default, nullptr},
        {QStringLiteral("/signin"), QStringLiteral("pages/SignIn/SignInScreen.qml"),
         binding<SignInBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/signup"), QStringLiteral("pages/SignUp/SignUpScreen.qml"),
         binding<SignUpBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/download"), QStringLiteral("pages/DownloadScreen/DownloadScreen.qml"),
         binding<DownloadBinding>(), Transition::None, nullptr},
        {QStringLiteral("/fileBrowser"),
         QStringLiteral("pages/FileBrowserScreen/FileBrowserScreen.qml"),
         binding<FileBrowserBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/backend"), QStringLiteral("pages/BackendScreen/BackendScreen.qml"),
         binding<BackendBinding>(), Transition::None, nullptr},
        {QStringLiteral("/activeStatistics"),
         QStringLiteral("pages/ActiveStatisticsScreen/ActiveStatisticsScreen.qml"),
         binding<ActiveStatisticsBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/syncLocalData"),
         QStringLiteral("pages/Backend/SyncLocalDataScreen/SyncLocalDataScreen.qml"),
         binding<SyncLocalDataBinding>(), Transition::None, nullptr},
        {QStringLiteral("/profile"), QStringLiteral("pages/ProfileScreen/ProfileScreen.qml"),
         binding<ProfileBinding>(), Transition::None, nullptr},
        {QStringLiteral("/forgotPassword"),
         QStringLiteral("pages/ForgetPasswordScreen/ForgotPasswordScreen.qml"),
         binding<ForgotPasswordBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/verification"),
         QStringLiteral("pages/VerificationScreen/VerificationScreen.qml"),
         binding<VerificationBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/requestValidation"),
         QStringLiteral("pages/RequestValidationScreen/RequestValidationScreen.qml"),
         binding<RequestValidationBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/scanQRCode"),
         QStringLiteral("pages/ScanQRCodeScreen/ScanQRCodeScreen.qml"),
         binding<ScanQRCodeBinding>(), Transition::Default, nullptr},
        {QStringLiteral("/search"), QStringLiteral("pages/SearchScreen/SearchScreen.qml"),
         binding<SearchBinding>(), Transition::None, nullptr},
        {QStringLiteral("/searchTrends"),
         QStringLiteral("pages/SearchTrendsScreen/SearchTrendsScreen.qml"),
         binding<SearchTrendsBinding>(), Transition::None, nullptr},
        {QStringLiteral("/about"), QStringLiteral("pages/AboutScreen/AboutScreen.qml"),
         binding<AboutBinding>(), Transition::Default, nullptr},
    };
}

void MyApp::mount() {
    // The locale was chosen during Global::init, from the system or from the stored profile.
    qCDebug(lcApp).noquote() << "locale:" << Global::localeName();
    // The table must be set before replaceAll, or the initial route would not resolve to a page.
    Router::instance().setRoutes(routes());
    // IntentManager learns the start route before the first navigation, which comes on the next
    // line.
    IntentManager::instance().setStartRoute(initialRoute);
    Router::instance().replaceAll(initialRoute);
}

MyAppController* MyApp::registerController(QWindow* window) {
    // The locator takes ownership of the unique_ptr, so the controller is found again through find
    // rather than kept from make_unique.
    Locator::instance().put(std::make_unique<MyAppController>(window), {}, true);
    return Locator::instance().find<MyAppController>();
}

void MyApp::configureStyle() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    AppFonts::install();
    // The Material style reads this variable when it loads, which is why everything here has to
    // happen before the first QML engine.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Light");
}
