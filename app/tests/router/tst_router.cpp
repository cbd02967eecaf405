/*
 * Checks the Router's page stack and its link to the Locator against a small route table that init
 * installs before each test. Every route shows the same not-found page file, and some carry
 * bindings that register a counting PageController and a PageProvider. The tests push, go back and
 * replace pages, then use QPointer guards and flushDeletes to see which controllers were deleted,
 * because disposal is deferred. cleanup resets both singletons and flushes, so no controller or
 * registration reaches the next test. The last tests drive the start page's IndexController to
 * check where it forwards, both with and without a stored token.
 */
#include "TestApp.h"
#include "common/entity/SignInModel.h"
#include "common/utils/storage.h"
#include "pages/IndexScreen/IndexBinding.h"
#include "toolkit/Locator.h"
#include "toolkit/Router.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// Counts each lifecycle call the Router makes, so a test can tell how often a page was
// initialised, made ready and closed. onBackRequested returns refuseBack, and while that is true
// the page stays, as pageCanRefuseBack shows.
class PageController : public Controller {
    Q_OBJECT
public:
    void onInit() override { ++inits; }
    void onReady() override { ++readies; }
    void onClose() override { ++closes; }
    bool onBackRequested() override { return refuseBack; }
    int inits = 0, readies = 0, closes = 0;
    bool refuseBack = false;
};

class PageProvider : public QObject {
    Q_OBJECT
};

// Registers a provider and a controller lazily under the binding's tag, so two pages of one route
// with different tags get separate instances. It relies on the base class to find its controller.
class PageBindingUnderTest : public PageBinding<PageController> {
public:
    using PageBinding::PageBinding;
    void dependencies(RouteScope& scope) override {
        scope.lazyPut<PageProvider>([] { return std::make_unique<PageProvider>(); }, tag());
        scope.lazyPut<PageController>([] { return std::make_unique<PageController>(); }, tag());
    }
};

// Registers its controller under the fixed tag kept, with the extra true argument.
// permanentRegistrationOutlivesItsPage shows that such a registration survives replaceAll and is
// found again on a later push. controller is overridden to look it up under that same tag.
class PermanentBinding : public PageBinding<PageController> {
public:
    void dependencies(RouteScope& scope) override {
        scope.lazyPut<PageController>([] { return std::make_unique<PageController>(); },
                                      QStringLiteral("kept"), true);
    }
    QObject* controller(RouteScope& scope) override {
        return scope.find<PageController>(QStringLiteral("kept"));
    }
};

// Every route shares this one page file, so the tests exercise routing and bindings rather than
// page content.
const QString page = QStringLiteral("pages/NotFoundScreen/NotFoundScreen.qml");

// Builds a Route in the table's field order: name, page, binding factory and transition.
Route route(const QString& name, std::function<std::unique_ptr<Binding>()> binding = nullptr,
            Transition transition = Transition::Default) {
    return {name, page, std::move(binding), transition, nullptr};
}

auto plain() {
    return [] { return std::make_unique<PageBindingUnderTest>(); };
}

PageController* current() {
    return qobject_cast<PageController*>(Router::instance().currentController());
}

// Controllers are disposed through deferred deletion. Sending the posted DeferredDelete events
// runs it now, so the QPointer checks that follow see the result.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

class RouterTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lifecycleAndDisposalOnBack();
    void replaceAllDisposesEveryPage();
    void samePagePushedTwiceOwnsItsController();
    void taggedControllersLiveWithTheirPage();
    void permanentRegistrationOutlivesItsPage();
    void unknownNameShowsNotFound();
    void pageCanRefuseBack();
    void transitions();
    void startPageForwards_data();
    void startPageForwards();
    void replacedStartPageDoesNotForward();
    void startRouteOpensAfterForwardOnce();

private:
    QTemporaryDir m_dir;
};

// Installed before every test function, so each starts from this table. /index uses the real
// IndexBinding, and /search and /signin exist as the targets it forwards to.
void RouterTest::init() {
    Router::instance().setRoutes({
        route(QStringLiteral("/notFound")),
        route(QStringLiteral("/a"), plain()),
        route(QStringLiteral("/b"), plain(), Transition::None),
        route(QStringLiteral("/kept"), [] { return std::make_unique<PermanentBinding>(); }),
        route(QStringLiteral("/index"), [] { return std::make_unique<IndexBinding>(); }),
        route(QStringLiteral("/search")),
        route(QStringLiteral("/signin")),
    });
    TestApp::usePreferences(m_dir);
}

// Resets the Router and then the Locator, then flushes deletions so that every controller they let
// go of is gone before the next init.
void RouterTest::cleanup() {
    Router::instance().reset();
    Locator::instance().reset();
    flushDeletes();
}

// /a is pushed twice and only the upper page is checked. inits is already counted when push
// returns, while readies comes later, hence the QTRY. After back, the upper controller is closed
// at once but deleted only on flush, and the lower /a is current again.
void RouterTest::lifecycleAndDisposalOnBack() {
    Router::instance().push(QStringLiteral("/a"));
    Router::instance().push(QStringLiteral("/a"), QStringLiteral("argument"));
    QPointer<PageController> top = current();
    QVERIFY(top);
    QCOMPARE(top->inits, 1);
    QTRY_COMPARE(top->readies, 1);
    QCOMPARE(Router::instance().arguments(), QVariant(QStringLiteral("argument")));
    QVERIFY(Locator::instance().isRegistered<PageProvider>());

    Router::instance().back();
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/a")});
    QCOMPARE(top->closes, 1);
    flushDeletes();
    QVERIFY(!top);
    QVERIFY(current());
}

void RouterTest::replaceAllDisposesEveryPage() {
    Router::instance().push(QStringLiteral("/a"));
    QPointer<PageController> first = current();
    Router::instance().push(QStringLiteral("/b"));
    QPointer<PageController> second = current();
    Router::instance().replaceAll(QStringLiteral("/a"));
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(!second);
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/a")});
    QVERIFY(current());
    QVERIFY(Locator::instance().find<PageController>() == current());
}

// Each push of the same route creates a new controller, and the Locator answers with the top one.
// Popping it makes the Locator answer with the lower one again, without closing it.
void RouterTest::samePagePushedTwiceOwnsItsController() {
    Router::instance().push(QStringLiteral("/a"));
    QPointer<PageController> lower = current();
    Router::instance().push(QStringLiteral("/a"));
    QPointer<PageController> upper = current();
    QVERIFY(lower && upper && lower != upper);
    QCOMPARE(Locator::instance().find<PageController>(), upper.data());

    Router::instance().back();
    flushDeletes();
    QVERIFY(!upper);
    QVERIFY(lower);
    QCOMPARE(lower->closes, 0);
    QCOMPARE(Locator::instance().find<PageController>(), lower.data());
    QCOMPARE(current(), lower.data());
}

// pushPage takes a name that is not in the table, plus an explicit binding, so each page's tag
// decides its registrations. hash-1 and hash-2 resolve to different controllers, and back removes
// only hash-2's, keeping hash-1's provider registered.
void RouterTest::taggedControllersLiveWithTheirPage() {
    auto& router = Router::instance();
    router.pushPage(QStringLiteral("/detail"), page,
                    std::make_unique<PageBindingUnderTest>(QStringLiteral("hash-1")));
    router.pushPage(QStringLiteral("/detail"), page,
                    std::make_unique<PageBindingUnderTest>(QStringLiteral("hash-2")));
    QPointer<PageController> one = Locator::instance().find<PageController>("hash-1");
    QPointer<PageController> two = Locator::instance().find<PageController>("hash-2");
    QVERIFY(one && two && one != two);
    QCOMPARE(current(), two.data());
    router.back();
    flushDeletes();
    QVERIFY(!two);
    QVERIFY(one);
    QVERIFY(!Locator::instance().isRegistered<PageController>("hash-2"));
    QVERIFY(Locator::instance().isRegistered<PageProvider>("hash-1"));
}

void RouterTest::permanentRegistrationOutlivesItsPage() {
    Router::instance().push(QStringLiteral("/kept"));
    QPointer<PageController> kept = current();
    Router::instance().replaceAll(QStringLiteral("/a"));
    flushDeletes();
    // Still alive after replaceAll and the flush: the kept registration owns the controller, not
    // the page.
    QVERIFY(kept);
    Router::instance().push(QStringLiteral("/kept"));  // registered once, found again
    QCOMPARE(current(), kept.data());
    // inits stays 1, so the second push reused the kept controller instead of initialising a new
    // one.
    QCOMPARE(kept->inits, 1);
}

void RouterTest::unknownNameShowsNotFound() {
    Router::instance().push(QStringLiteral("/a"));
    Router::instance().push(QStringLiteral("/no-such-page"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/notFound"));
}

void RouterTest::pageCanRefuseBack() {
    Router::instance().push(QStringLiteral("/a"));
    Router::instance().push(QStringLiteral("/b"));
    current()->refuseBack = true;
    Router::instance().back();
    QCOMPARE(Router::instance().depth(), 2);
    current()->refuseBack = false;
    Router::instance().back();
    QCOMPARE(Router::instance().depth(), 1);
    // With only one page left, back does nothing, so depth never drops below 1.
    Router::instance().back();  // the last page stays
    QCOMPARE(Router::instance().depth(), 1);
}

void RouterTest::transitions() {
    QSignalSpy pushes(&Router::instance(), &Router::pushRequested);
    Router::instance().push(QStringLiteral("/a"));
    Router::instance().push(QStringLiteral("/b"));
    QCOMPARE(pushes.count(), 2);
    // The third argument of pushRequested says whether to show the page at once: false for /a's
    // default transition, true for /b with Transition::None. The second argument passes the page a
    // properties map that holds its controller.
    QCOMPARE(pushes.at(0).at(2).toBool(), false);  // default transition
    QCOMPARE(pushes.at(1).at(2).toBool(), true);   // shown at once
    const auto properties = pushes.at(1).at(1).toMap();
    QCOMPARE(qvariant_cast<QObject*>(properties.value("controller")), current());
}

void RouterTest::startPageForwards_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("target");
    QTest::newRow("token stored") << "a-token"
                                  << "/search";
    QTest::newRow("empty token") << ""
                                 << "/signin";
    // A null QString means no sign-in record is written at all, which differs from writing a
    // record whose token is empty. Both cases must forward to /signin.
    QTest::newRow("nothing stored") << QString() << "/signin";
}

void RouterTest::startPageForwards() {
    QFETCH(QString, token);
    QFETCH(QString, target);
    // The record is written before /index opens, so it is in storage by the time the countdown
    // runs.
    if (!token.isNull()) {
        SignInResultModel record;
        record.token = token;
        QVERIFY(TestApp::await(StorageUtil::instance().SetJson(record.toJson())));
    }
    Router::instance().replaceAll(QStringLiteral("/index"));
    auto* controller = qobject_cast<IndexController*>(Router::instance().currentController());
    QVERIFY(controller);
    controller->startCountdown();
    QTRY_COMPARE(Router::instance().currentRoute(), target);
    QCOMPARE(Router::instance().depth(), 1);  // the start page is gone, not underneath
}

// After the countdown time plus slack, the stack still holds /index under /a. Once another page is
// on top, the end of the countdown does not forward.
void RouterTest::replacedStartPageDoesNotForward() {
    Router::instance().replaceAll(QStringLiteral("/index"));
    auto* controller = qobject_cast<IndexController*>(Router::instance().currentController());
    controller->startCountdown();
    Router::instance().push(QStringLiteral("/a"));  // the start page is no longer current
    QTest::qWait(IndexController::countdownMs + 300);
    QCOMPARE(Router::instance().stackNames(),
             (QStringList{QStringLiteral("/index"), QStringLiteral("/a")}));
}

// The two environment variables name a route and its argument to open after the start page
// forwards. With no token stored, the forward lands on /signin and /a is pushed above it with the
// argument. The second forward shows this happens only once in the process.
void RouterTest::startRouteOpensAfterForwardOnce() {
    qputenv("TARVIO_START_ROUTE", "/a");
    qputenv("TARVIO_START_ARG", "/tmp/folder");
    const auto forward = [] {
        Router::instance().replaceAll(QStringLiteral("/index"));
        auto* controller = qobject_cast<IndexController*>(Router::instance().currentController());
        QVERIFY(controller);
        // Called directly instead of startCountdown, so the stack can be checked right after with
        // no wait.
        controller->onIndexScreenShowed();
    };
    forward();
    QCOMPARE(Router::instance().stackNames(),
             (QStringList{QStringLiteral("/signin"), QStringLiteral("/a")}));
    QCOMPARE(Router::instance().arguments().toString(), QStringLiteral("/tmp/folder"));
    forward();
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signin")});
    qunsetenv("TARVIO_START_ROUTE");
    qunsetenv("TARVIO_START_ARG");
}

QTEST_MAIN(RouterTest)
#include "tst_router.moc"
