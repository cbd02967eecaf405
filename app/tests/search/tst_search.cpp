/*
 * Exercises the search screens against a local ServiceDouble. The double records each request and
 * answers from replies scripted per method and path; a reply can be held until release, which lets
 * a test decide the order replies land in. The first tests parse FileModel and HighlightRuns
 * directly. The rest build a SearchScreenController with its SearchProvider through
 * makeController, or open pages through the Router, and then check what went on the wire, which
 * rows show, which flags clear and which notices the Notifier emits. init gives each test fresh
 * preferences, an empty profile and the double's URL, and cleanup releases held replies and fails
 * the test if a coroutine reported an uncaught error.
 */
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/FileModel.h"
#include "common/entity/HighlightRuns.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/ReplyError.h"
#include "common/utils/storage.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchBinding.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchProvider.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchScreenController.h"
#include "pages/SearchScreen/SearchProvider.h"
#include "pages/SearchScreen/SearchScreenController.h"
#include "pages/SearchTrendsScreen/SearchTrendsController.h"
#include "toolkit/Async.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Runs = QList<HighlightRuns::Run>;
// Lets a list of runs be a QTest data column. initTestCase also registers it at run time for the
// row values.
Q_DECLARE_METATYPE(Runs)

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The markers that set off highlighted text, taken from the parser itself so the data rows stay in
// step with it.
const QString tagOpen = HighlightRuns::openTag;
const QString tagClose = HighlightRuns::closeTag;

// One result with every field FileModel reads. detailid is ten times id so the two always differ;
// id 3 gives detailid 30.
QJsonObject result(qint64 id, const QString& name) {
    return {{"id", id},
            {"detailid", id * 10},
            {"filename", name},
            {"size", 2048},
            {"ctime", "2024-01-02"}};
}

// An envelope with one element per name, each holding its result under "res".
std::string listReply(const QStringList& names, int pagesize = 1) {
    QJsonArray data;
    // Ids count from 1 in list order, so every name in a reply gets its own id.
    qint64 id = 1;
    for (const auto& name : names) data.append(QJsonObject{{"res", result(id++, name)}});
    // The paging tests treat pagesize as the number of pages: with 3, pages 2 and 3 are asked and
    // a fourth never is. The default of 1 means there is no page beyond the first.
    return QJsonDocument(
               QJsonObject{
                   {"statusCode", 200}, {"msg", "ok"}, {"data", data}, {"pagesize", pagesize}})
        .toJson()
        .toStdString();
}

// Filenames of the model's rows in display order, compared by the tests as the visible list.
QStringList names(const FileListModel& model) {
    QStringList all;
    for (const auto& row : model.rows()) all << row.filename;
    return all;
}

QStringList notices(QSignalSpy& shown) {
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    QStringList all;
    for (const auto& args : std::as_const(shown)) all << args.at(1).toString();
    shown.clear();
    return all;
}

QString serverError() {
    // The text every failed request is expected to show, translated the same way the app
    // translates it.
    return Messages::translate(QStringLiteral("服务器错误,请稍后再试"));
}

// The pages asked for by the search requests the double recorded.
QStringList pagesAsked(const ServiceDouble& service) {
    QStringList pages;
    // Every recorded search GET in order, so a page that was asked twice appears twice.
    for (const auto& request : service.requests("GET", "/api/search"))
        pages << qs(*request.queryValue("page"));
    return pages;
}
}  // namespace

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileModelReads_data();
    void fileModelReads();
    void fileModelRefusesWrongShapes_data();
    void fileModelRefusesWrongShapes();
    void highlightRuns_data();
    void highlightRuns();

    void queryValuesReachTheServiceExactly_data();
    void queryValuesReachTheServiceExactly();
    void optionsGoOnTheWire();
    void statusTable();

    void staleSearchRepliesAreDropped();
    void latePageOfAnEarlierQueryIsDropped();
    void laterHotListWins();
    void endSignalsAskEachPageOnce();
    void newSearchAsksPageOneWhileTheViewFollows();
    void failedRequestsClearTheFlagsAndTell();
    void malformedReplyShowsNothingOfIt();
    void modesAndBackRule();
    void recommendationsFollowTheSetting();
    void searchInputPageReturnsTheQuery();

    void keywordPageSendsOnlyQueryAndPage();
    void keywordPagesKeepTheirOwnLists();

    void updateCaption_data();
    void updateCaption();

    void historyAdds_data();
    void historyAdds();
    void historyKeepsTenAndClears();

private:
    std::unique_ptr<SearchScreenController> makeController();

    // Optional, so that init can make a fresh directory with emplace for each test, dropping the
    // last test's preferences.
    std::optional<QTemporaryDir> m_dir;
    // One double for the whole run. init clears its script and records, and cleanup releases any
    // reply still held so waiting coroutines can end.
    ServiceDouble m_service;
    // Filled by the Async uncaught handler. cleanup requires it to be empty, so an exception
    // escaping a coroutine fails the test that caused it.
    QStringList m_uncaught;
};

void SearchTest::initTestCase() {
    qRegisterMetaType<Runs>();
    Router::instance().setRoutes(MyApp::routes());
    Async::setUncaughtHandler([this](const QString& what) { m_uncaught << what; });
}

// Preferences, the profile and the release URL are reset before any controller exists, the stack
// is replaced with /notFound so pages from the last test close, and events are processed before
// leftover notices are dismissed.
void SearchTest::init() {
    TestApp::usePreferences(m_dir.emplace());
    Global::profile = {};
    Global::releaseURL = qs(m_service.apiUrl());
    m_service.clear();
    m_uncaught.clear();
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    QCoreApplication::processEvents();
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
}

void SearchTest::cleanup() {
    m_service.release();
    QCOMPARE(m_uncaught, QStringList());
}

std::unique_ptr<SearchScreenController> SearchTest::makeController() {
    // Builds the controller without the Router. The provider is created first and handed in, then
    // parented to the controller so both are deleted together, and onInit runs last.
    auto* provider = new SearchProvider;
    auto controller = std::make_unique<SearchScreenController>(provider);
    provider->setParent(controller.get());
    controller->onInit();
    return controller;
}

void SearchTest::fileModelReads_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("readBackExt");  // "ext" is derived again, never read
    // A torrent type sets ext to torrent whatever the filename, yet on read back ext comes from
    // the name, here mkv. Otherwise ext is what follows the last dot: the whole name when there is
    // no dot, empty after a trailing dot. Highlight markers are dropped from the plain name before
    // the dot is looked for.
    QTest::newRow("torrent type wins")
        << QJsonObject{{"type", "torrent"}, {"filename", "x.mkv"}} << "torrent"
        << "x.mkv"
        << "mkv";
    QTest::newRow("last dot") << QJsonObject{{"filename", "a.b.mkv"}} << "mkv"
                              << "a.b.mkv"
                              << "mkv";
    QTest::newRow("no dot") << QJsonObject{{"filename", "README"}} << "README"
                            << "README"
                            << "README";
    QTest::newRow("trailing dot") << QJsonObject{{"filename", "x."}} << ""
                                  << "x."
                                  << "";
    QTest::newRow("tagged extension")
        << QJsonObject{{"filename", "movie." + tagOpen + "mkv" + tagClose}} << "mkv"
        << "movie.mkv"
        << "mkv";
    QTest::newRow("other type") << QJsonObject{{"type", "file"}, {"filename", "a.zip"}} << "zip"
                                << "a.zip"
                                << "zip";
}

void SearchTest::fileModelReads() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, ext);
    QFETCH(QString, plain);
    QFETCH(QString, readBackExt);
    // Past 2^53: a double would round the ids.
    json.insert("id", QJsonValue(qint64(9007199254740993)));
    json.insert("detailid", QJsonValue(qint64(-9007199254740995)));
    json.insert("size", 1024);
    json.insert("ctime", "2024-05-06");
    const FileModel model = FileModel::fromJson(json);
    QCOMPARE(model.id, qint64(9007199254740993));
    QCOMPARE(model.detailid, qint64(-9007199254740995));
    QCOMPARE(model.ext, ext);
    QCOMPARE(model.runs().plain(), plain);
    // size is read as a double, and toJson writes it back as a JSON number.
    QCOMPARE(model.size, 1024.0);
    QCOMPARE(model.ctime, QStringLiteral("2024-05-06"));
    // Read back, the extension is derived again rather than taken from what was written.
    const QJsonObject written = model.toJson();
    QVERIFY(written.value("size").isDouble());
    QCOMPARE(FileModel::fromJson(written).ext, readBackExt);
}

void SearchTest::fileModelRefusesWrongShapes_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("id missing") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("id text") << "id" << QJsonValue("7");
    QTest::newRow("detailid null") << "detailid" << QJsonValue(QJsonValue::Null);
    QTest::newRow("filename number") << "filename" << QJsonValue(3);
    QTest::newRow("ctime missing") << "ctime" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("size text") << "size" << QJsonValue("1 KB");
}

void SearchTest::fileModelRefusesWrongShapes() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject json = result(1, "a.mkv");
    // Each row breaks one field of an otherwise good result: the field is removed when the value
    // is Undefined, otherwise it is replaced with the wrong type.
    if (value.isUndefined())
        json.remove(key);
    else
        json.insert(key, value);
    // fromJson throws JsonReadError rather than defaulting, so even a numeric id given as text,
    // such as "7", is refused.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, FileModel::fromJson(json));
}

void SearchTest::highlightRuns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<Runs>("runs");
    // The rows set the parser's rules. Text other than the exact markers stays literal. A closing
    // marker with no opening one, or an opening marker that is never closed, is dropped and the
    // text is joined. A second opening inside a run is ignored, so a and b form one highlighted
    // run. Empty text gives no runs at all.
    QTest::newRow("one highlighted word")
        << "alpha " + tagOpen + "beta" + tagClose + " gamma"
        << "alpha beta gamma" << Runs{{"alpha ", false}, {"beta", true}, {" gamma", false}};
    QTest::newRow("no tags") << "plain name"
                             << "plain name" << Runs{{"plain name", false}};
    QTest::newRow("empty") << ""
                           << "" << Runs{};
    QTest::newRow("markup stays text")
        << "<img src=\"http://127.0.0.1:9/x.png\">" + tagOpen + "<a href=\"u\">" + tagClose +
               "&amp;<b>"
        << "<img src=\"http://127.0.0.1:9/x.png\"><a href=\"u\">&amp;<b>"
        << Runs{{"<img src=\"http://127.0.0.1:9/x.png\">", false},
                {"<a href=\"u\">", true},
                {"&amp;<b>", false}};
    QTest::newRow("closing without opening") << "a" + tagClose + "b"
                                             << "ab" << Runs{{"ab", false}};
    QTest::newRow("opening never closed") << "a" + tagOpen + "b"
                                          << "ab" << Runs{{"ab", false}};
    QTest::newRow("unfinished tag is text")
        << "a<span class=\"highlighted\"b" + tagClose << "a<span class=\"highlighted\"b"
        << Runs{{"a<span class=\"highlighted\"b", false}};
    QTest::newRow("opening inside a run") << tagOpen + "a" + tagOpen + "b" + tagClose + "c"
                                          << "abc" << Runs{{"ab", true}, {"c", false}};
    QTest::newRow("other span") << "<span class=\"x\">a" + tagClose << "<span class=\"x\">a"
                                << Runs{{"<span class=\"x\">a", false}};
}

void SearchTest::highlightRuns() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(Runs, runs);
    const HighlightRuns parsed = HighlightRuns::parse(text);
    QCOMPARE(parsed.plain(), plain);
    QCOMPARE(parsed.runs(), runs);
}

void SearchTest::queryValuesReachTheServiceExactly_data() {
    QTest::addColumn<QString>("query");
    // Each text holds a character with meaning in a URL (space, &, =, #, +, %, /, ?) or non-ASCII
    // text. The double must decode q back to exactly that text.
    for (const char* text : {"a b", "a&b=c", "#x", "a+b", "100%", "中文", "a/b?c"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void SearchTest::queryValuesReachTheServiceExactly() {
    QFETCH(QString, query);
    m_service.script("GET", "/api/search", {200, listReply({"x.mkv"})});
    auto controller = makeController();
    TestApp::await(controller->search(query));
    const auto requests = m_service.requests("GET", "/api/search");
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(qs(*requests[0].queryValue("q")), query);
    QCOMPARE(qs(*requests[0].queryValue("page")), QStringLiteral("1"));
    // The space must go out as %20, not +. It is checked on the raw target, and only for this row.
    if (query == "a b") QVERIFY(requests[0].target.find("q=a%20b&") != std::string::npos);
    QCOMPARE(names(*controller->results()), QStringList{"x.mkv"});
}

void SearchTest::optionsGoOnTheWire() {
    m_service.script("GET", "/api/search", {200, listReply({"x.mkv"})});
    auto controller = makeController();
    TestApp::await(controller->search("q"));
    auto last = m_service.last();
    // The first search sends sort_by empty and the three filter values as 0.
    QCOMPARE(qs(*last.queryValue("sort_by")), QString());
    for (const char* key : {"min_content_size", "max_content_size", "days"})
        QCOMPARE(qs(*last.queryValue(key)), QStringLiteral("0"));

    controller->setQuery("q");
    // After setQuery, each choose call starts a new search by itself, so the test waits for one
    // more request per call.
    controller->chooseSortBy(SortBy::Downloaded_Count);
    QTRY_COMPARE(m_service.requests().size(), size_t(2));
    controller->chooseTotalSize(TotalSize::Over_1GB);
    QTRY_COMPARE(m_service.requests().size(), size_t(3));
    last = m_service.last();
    QCOMPARE(qs(*last.queryValue("sort_by")), QStringLiteral("downloaded_count"));
    // Over_1GB sends a minimum of 1073741824 bytes, that is 2^30, and no maximum.
    QCOMPARE(qs(*last.queryValue("min_content_size")), QStringLiteral("1073741824"));
    QCOMPARE(qs(*last.queryValue("max_content_size")), QStringLiteral("0"));
    controller->chooseTotalSize(TotalSize::Between_0_1GB);
    QTRY_COMPARE(m_service.requests().size(), size_t(4));
    controller->choosePublishTime(PublishTime::Within_1Week);
    QTRY_COMPARE(m_service.requests().size(), size_t(5));
    last = m_service.last();
    // Between_0_1GB moves that bound to the maximum, Within_1Week sends days 7, and each new
    // filter starts again at page 1.
    QCOMPARE(qs(*last.queryValue("min_content_size")), QStringLiteral("0"));
    QCOMPARE(qs(*last.queryValue("max_content_size")), QStringLiteral("1073741824"));
    QCOMPARE(qs(*last.queryValue("days")), QStringLiteral("7"));
    QCOMPARE(qs(*last.queryValue("page")), QStringLiteral("1"));
}

void SearchTest::statusTable() {
    SearchProvider provider;
    // A failed search does not throw. It returns the Reply with the status, and with the body
    // replaced by an empty JSON object instead of the service's text.
    m_service.script("GET", "/api/search", {500, "oops"});
    Reply reply = TestApp::await(provider.search("q", 1, 0, 0, 0, ""));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("{}"));
    m_service.script("GET", "/api/recommend/", {500, "oops"});
    // Recommend and history throw ReplyError on a failed status, while favourite gives an empty
    // list for an empty data array.
    QVERIFY_THROWS_EXCEPTION(ReplyError, TestApp::await(provider.getRecommend(1)));
    m_service.script("GET", "/api/get_favorite/", {200, listReply({})});
    QCOMPARE(TestApp::await(provider.getFavorite()).size(), 0);
    m_service.script("GET", "/api/get_history/", {404, ""});
    QVERIFY_THROWS_EXCEPTION(ReplyError, TestApp::await(provider.getHistory()));
    // History is asked with an empty query parameter, which the exact target shows.
    QCOMPARE(m_service.last().target, std::string("/api/get_history/?query="));

    // Nobody answers: the search comes back empty, marked as unanswered; the rest fail.
    provider.setBaseUrl("http://127.0.0.1:9/api");
    reply = TestApp::await(provider.search("q", 1, 0, 0, 0, ""));
    // The status is 500 here too, but answered() is false, which tells "no answer" apart from a
    // service error.
    QCOMPARE(reply.status, 500);
    QVERIFY(!reply.answered());
    QVERIFY_THROWS_EXCEPTION(ReplyError, TestApp::await(provider.getRecommend(1)));
    QVERIFY_THROWS_EXCEPTION(ReplyError, TestApp::await(provider.getHot(1)));
    // The spy is made after the failures, so notices only dismisses what they showed, leaving the
    // Notifier clear for the next test.
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    notices(drop);
}

void SearchTest::staleSearchRepliesAreDropped() {
    // The first reply is held. Waiting for the first request to reach the double makes sure the
    // held reply belongs to it. The second search then completes first, and when the first finally
    // lands, its rows must not replace the newer ones, and isSearching must end false.
    m_service.script("GET", "/api/search", {200, listReply({"one.mkv"}), {}, true});
    m_service.script("GET", "/api/search", {200, listReply({"two.mkv"})});
    auto controller = makeController();
    auto first = controller->search("one");
    QTRY_COMPARE(m_service.requests().size(), size_t(1));
    TestApp::await(controller->search("two"));
    QCOMPARE(names(*controller->results()), QStringList{"two.mkv"});
    m_service.release();
    TestApp::await(std::move(first));
    QCOMPARE(names(*controller->results()), QStringList{"two.mkv"});
    QVERIFY(!controller->isSearching());
}

void SearchTest::latePageOfAnEarlierQueryIsDropped() {
    // Replies match request order: page 1 of one with three pages, page 2 held, then page 1 of
    // two. loadMore for one is still waiting when two is searched, and when it lands its row is
    // dropped, page stays 1 and isLoadingMore is cleared.
    m_service.script("GET", "/api/search", {200, listReply({"one-1.mkv"}, 3)});
    m_service.script("GET", "/api/search", {200, listReply({"one-2.mkv"}, 3), {}, true});
    m_service.script("GET", "/api/search", {200, listReply({"two-1.mkv"}, 1)});
    auto controller = makeController();
    controller->setQuery("one");
    TestApp::await(controller->search("one"));
    auto more = controller->loadMore();
    QTRY_COMPARE(m_service.requests().size(), size_t(2));
    controller->setQuery("two");
    TestApp::await(controller->search("two"));
    m_service.release();
    TestApp::await(std::move(more));
    QCOMPARE(names(*controller->results()), QStringList{"two-1.mkv"});
    QCOMPARE(controller->page(), 1);
    QVERIFY(!controller->isLoadingMore());
}

void SearchTest::laterHotListWins() {
    // The day list's reply is held while the week list is asked and shown. The days value of the
    // last request confirms that 7 was the last one sent.
    m_service.script("GET", "/api/get_hot/", {200, listReply({"day.mkv"}), {}, true});
    m_service.script("GET", "/api/get_hot/", {200, listReply({"week-a.mkv", "week-b.mkv"})});
    auto controller = makeController();
    controller->onHotPress(1);
    QTRY_COMPARE(m_service.requests().size(), size_t(1));
    controller->onHotPress(7);
    QTRY_COMPARE(controller->results()->count(), 2);
    m_service.release();
    QTRY_COMPARE(m_service.requests().size(), size_t(2));
    QTest::qWait(200);  // the day list's reply lands and is dropped
    QCOMPARE(names(*controller->results()), (QStringList{"week-a.mkv", "week-b.mkv"}));
    QCOMPARE(qs(*m_service.last().queryValue("days")), QStringLiteral("7"));
}

void SearchTest::endSignalsAskEachPageOnce() {
    m_service.script("GET", "/api/search", {200, listReply({"p1.mkv"}, 3)});
    m_service.script("GET", "/api/search", {200, listReply({"p2.mkv"}, 3)});
    m_service.script("GET", "/api/search", {200, listReply({"p3.mkv"}, 3)});
    auto controller = makeController();
    controller->setQuery("q");
    TestApp::await(controller->search("q"));
    QSignalSpy loading(controller.get(), &ResultListController::isLoadingMoreChanged);
    // Five end-of-list signals while page 2 is on its way; positions a fraction short of the
    // end count as the end.
    for (int i = 0; i < 5; ++i) controller->onScrolled(399.6, 400, 800);
    // Five calls while page 2 is pending still give one request, as the pages asked below show.
    QVERIFY(controller->isLoadingMore());
    QTRY_COMPARE(names(*controller->results()), (QStringList{"p1.mkv", "p2.mkv"}));
    for (int i = 0; i < 5; ++i) controller->onScrolled(800, 800, 800);
    QTRY_COMPARE(names(*controller->results()), (QStringList{"p1.mkv", "p2.mkv", "p3.mkv"}));
    for (int i = 0; i < 5; ++i) controller->onScrolled(1200, 1200, 800);  // the last page
    // Waiting past loadMoreDelay lets any delayed load fire. Pages asked stay 1, 2 and 3, because
    // pagesize 3 makes page 3 the last.
    QTest::qWait(int(ResultListController::loadMoreDelay.count()) + 200);
    QCOMPARE(pagesAsked(m_service), (QStringList{"1", "2", "3"}));
    QVERIFY(!controller->isLoadingMore());
    // arrowVisible is true at the end of the list and false after scrolling back up to 100.
    QVERIFY(controller->arrowVisible());
    controller->onScrolled(100, 1200, 800);
    QVERIFY(!controller->arrowVisible());
}

void SearchTest::newSearchAsksPageOneWhileTheViewFollows() {
    m_service.script("GET", "/api/search", {200, listReply({"a.mkv", "b.mkv"}, 3)});
    auto controller = makeController();
    // As the list view does: every change of the rows moves it, and it reports its position.
    const auto follow = [&controller] { controller->onScrolled(0, 0, 800); };
    // The view reports position 0 of end 0 on every reset and insert, so each change of the rows
    // looks like the end of the list. The new search must still ask only page 1, even though the
    // old list allowed three pages.
    connect(controller->results(), &QAbstractItemModel::modelReset, controller.get(), follow);
    connect(controller->results(), &QAbstractItemModel::rowsInserted, controller.get(), follow);
    controller->setQuery("q");
    TestApp::await(controller->search("q"));
    // Cleared after the first search, so pagesAsked counts only what the filter change sends.
    m_service.clear();
    m_service.script("GET", "/api/search", {200, listReply({"big.mkv"}, 1)});
    controller->chooseTotalSize(TotalSize::Over_1GB);
    QTRY_COMPARE(names(*controller->results()), QStringList{"big.mkv"});
    QTest::qWait(int(ResultListController::loadMoreDelay.count()) + 200);
    QCOMPARE(pagesAsked(m_service), QStringList{"1"});
}

void SearchTest::failedRequestsClearTheFlagsAndTell() {
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    // A 502 text reply to a search and a 503 to the hot list each show the server error notice
    // once and leave the flags false. The mode still switches to Hot even though its request
    // failed.
    m_service.script("GET", "/api/search", {502, "bad gateway", "text/plain"});
    m_service.script("GET", "/api/get_hot/", {503, "", "text/plain"});
    auto controller = makeController();
    TestApp::await(controller->search("q"));
    QVERIFY(!controller->isSearching());
    QVERIFY(!controller->isLoadingMore());
    QCOMPARE(notices(shown), QStringList{serverError()});

    controller->onHotPress(1);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(notices(shown), QStringList{serverError()});
    QVERIFY(controller->data()->mode() == SearchMode::Hot);

    // A 500 has its notice from the shared checks already: no second one.
    m_service.script("GET", "/api/get_history/", {500, ""});
    controller->onHistoryPress();
    QTRY_COMPARE(m_service.requests("GET", "/api/get_history/").size(), size_t(1));
    QTRY_VERIFY(!shown.isEmpty());
    // A short wait gives a second notice time to arrive before they are counted.
    QTest::qWait(100);
    QCOMPARE(notices(shown).size(), 1);
}

void SearchTest::malformedReplyShowsNothingOfIt() {
    // One good row and one whose id is text: the whole page is refused, so no rows show and
    // pagesize stays 1 instead of 4. The second reply has good rows but no pagesize and is refused
    // as well.
    QJsonArray data{QJsonObject{{"res", result(1, "good.mkv")}},
                    QJsonObject{{"res", QJsonObject{{"id", "x"}}}}};
    m_service.script(
        "GET", "/api/search",
        {200, QJsonDocument(QJsonObject{{"statusCode", 200}, {"data", data}, {"pagesize", 4}})
                  .toJson()
                  .toStdString()});
    m_service.script(
        "GET", "/api/search",
        {200,
         QJsonDocument(QJsonObject{{"statusCode", 200},
                                   {"data", QJsonArray{QJsonObject{{"res", result(1, "a.mkv")}}}}})
             .toJson()
             .toStdString()});
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    auto controller = makeController();
    TestApp::await(controller->search("q"));
    QCOMPARE(controller->results()->count(), 0);
    QCOMPARE(controller->pagesize(), 1);
    QVERIFY(!controller->isSearching());
    TestApp::await(controller->search("q"));  // rows but no "pagesize"
    QCOMPARE(controller->results()->count(), 0);
    // The same notice, while the first still shows: once.
    QCOMPARE(notices(shown).size(), 1);
}

void SearchTest::modesAndBackRule() {
    m_service.script("GET", "/api/search", {200, listReply({"found.mkv"})});
    m_service.script("GET", "/api/get_history/", {200, listReply({"old.mkv", "new.mkv"})});
    m_service.script("GET", "/api/get_favorite/", {200, listReply({"fav.mkv"}), {}, true});
    auto controller = makeController();
    QSignalSpy leave(controller.get(), &SearchScreenController::leaveRequested);
    controller->setQuery("q");
    TestApp::await(controller->search("q"));

    controller->onHistoryPress();
    // The mode flags change at once when history is asked, while the rows wait for its reply. The
    // history comes back old then new and is shown reversed.
    QCOMPARE(names(*controller->results()), QStringList{"found.mkv"});  // kept until the reply
    QVERIFY(!controller->data()->showCommon());
    QVERIFY(!controller->data()->hasLeadingAction());
    QTRY_COMPARE(names(*controller->results()), (QStringList{"new.mkv", "old.mkv"}));

    // Favourites asked, then the hot list before they come: only the hot list shows.
    m_service.script("GET", "/api/get_hot/", {200, listReply({"hot.mkv"})});
    controller->onFavoritePress();
    controller->onHotPress(3);
    QTRY_COMPARE(names(*controller->results()), QStringList{"hot.mkv"});
    m_service.release();
    QTRY_COMPARE(m_service.requests("GET", "/api/get_favorite/").size(), size_t(1));
    QTest::qWait(200);
    QCOMPARE(names(*controller->results()), QStringList{"hot.mkv"});

    // Returns true, so the page stays, and back only takes the screen to the search list: common
    // mode, no rows, the query kept.
    QVERIFY(controller->onBackRequested());  // back to the search list, emptied
    QVERIFY(controller->data()->mode() == SearchMode::Common);
    QVERIFY(controller->data()->showCommon());
    QVERIFY(controller->data()->hasLeadingAction());
    QCOMPARE(controller->results()->count(), 0);
    QCOMPARE(controller->query(), QStringLiteral("q"));
    QCOMPARE(leave.count(), 0);

    controller->onBackRequested();  // the first one never leaves
    QCOMPARE(leave.count(), 0);
    controller->onBackRequested();
    QCOMPARE(leave.count(), 1);
}

void SearchTest::recommendationsFollowTheSetting() {
    Global::profile.profile.autoRecommend = true;
    m_service.script("GET", "/api/recommend/", {200, listReply({"rec.mkv"})});
    m_service.script("GET", "/api/search", {200, listReply({"found.mkv"})});
    auto controller = makeController();
    // With autoRecommend on and nothing loaded yet, the empty state is NoResults.
    QCOMPARE(controller->emptyState(), ResultListController::EmptyState::NoResults);
    TestApp::await(controller->tryGetRecommend());
    QCOMPARE(names(*controller->results()), QStringList{"rec.mkv"});
    QVERIFY(controller->recommendLoaded());
    // recommendLoaded is now true, so a second call sends nothing.
    TestApp::await(controller->tryGetRecommend());  // once per enabling
    QCOMPARE(m_service.requests("GET", "/api/recommend/").size(), size_t(1));

    controller->setQuery("q");
    TestApp::await(controller->search("q"));
    Global::profile.profile.autoRecommend = false;
    // Turning the setting off and firing ProfileModelChangeEvent empties the list. Once the query
    // is also empty, the empty state is RecommendOff.
    EventManager::instance().fire<ProfileModelChangeEvent>();
    QTRY_COMPARE(controller->results()->count(), 0);  // off empties even search results
    controller->setQuery("");
    QCOMPARE(controller->emptyState(), ResultListController::EmptyState::RecommendOff);

    Global::profile.profile.autoRecommend = true;
    // Turning it back on fetches again from page 1, the second recommend request in all.
    EventManager::instance().fire<ProfileModelChangeEvent>();
    QTRY_COMPARE(names(*controller->results()), QStringList{"rec.mkv"});
    QCOMPARE(m_service.requests("GET", "/api/recommend/").size(), size_t(2));
    QCOMPARE(qs(*m_service.last().queryValue("page")), QStringLiteral("1"));
}

void SearchTest::searchInputPageReturnsTheQuery() {
    m_service.script("GET", "/api/search", {200, listReply({"found.mkv"})});
    // The real /search route is opened so that openSearchInput goes through the Router to
    // /searchTrends, which starts with the current query.
    Router::instance().replaceAll(QStringLiteral("/search"));
    auto* controller =
        qobject_cast<SearchScreenController*>(Router::instance().currentController());
    QVERIFY(controller);
    controller->setQuery("before");
    QSignalSpy closed(controller, &ResultListController::searchInputClosed);

    controller->openSearchInput();
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/searchTrends"));
    auto* input = qobject_cast<SearchTrendsController*>(Router::instance().currentController());
    QVERIFY(input);
    QCOMPARE(input->queryText(), QStringLiteral("before"));
    // Going back with no result fires searchInputClosed once, keeps the query and requests
    // nothing.
    Router::instance().back();  // no result: the query stays, nothing is searched
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(controller->query(), QStringLiteral("before"));
    QCOMPARE(m_service.requests().size(), size_t(0));

    controller->openSearchInput();
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/searchTrends"));
    input = qobject_cast<SearchTrendsController*>(Router::instance().currentController());
    input->setQueryText("a&b=c #1");
    // Searching from the input returns to /search, runs the search with the text exactly as typed,
    // and stores it as the only search record.
    input->onSearchClick();
    QTRY_COMPARE(names(*controller->results()), QStringList{"found.mkv"});
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QCOMPARE(controller->query(), QStringLiteral("a&b=c #1"));
    QCOMPARE(qs(*m_service.last().queryValue("q")), QStringLiteral("a&b=c #1"));
    QCOMPARE(StorageUtil::instance().prefs()->value("searchRecords").toStringList(),
             QStringList{"a&b=c #1"});
}

void SearchTest::keywordPageSendsOnlyQueryAndPage() {
    m_service.script("GET", "/api/search", {200, listReply({"k-1.mkv"}, 2)});
    m_service.script("GET", "/api/search", {200, listReply({"k-2.mkv"}, 2)});
    auto* provider = new CopySearchProvider;
    // A keyword page takes its query when it is built and searches in onInit. Its requests carry
    // only q and page, fully percent-encoded, as the exact targets show, and scrolling to the end
    // with pagesize 2 asks page 2.
    CopySearchScreenController controller(provider, "k&b=c #1");
    provider->setParent(&controller);
    controller.onInit();
    QCOMPARE(controller.query(), QStringLiteral("k&b=c #1"));
    QTRY_COMPARE(names(*controller.results()), QStringList{"k-1.mkv"});
    QCOMPARE(m_service.last().target, std::string("/api/search?q=k%26b%3Dc%20%231&page=1"));
    controller.onScrolled(400, 400, 800);
    QTRY_COMPARE(names(*controller.results()), (QStringList{"k-1.mkv", "k-2.mkv"}));
    QCOMPARE(m_service.last().target, std::string("/api/search?q=k%26b%3Dc%20%231&page=2"));
    // Its back-to-top button acts on an empty list too.
    QSignalSpy toTop(&controller, &ResultListController::scrollToTopRequested);
    controller.onBackToTop();
    QCOMPARE(toTop.count(), 1);
}

void SearchTest::keywordPagesKeepTheirOwnLists() {
    m_service.script("GET", "/api/search", {200, listReply({"lower.mkv"})});
    m_service.script("GET", "/api/search", {200, listReply({"upper.mkv"})});
    // Each open pushes a new keyword page with its own controller and list. Backing out of the
    // upper page deletes its controller and leaves the lower list as it was.
    CopySearchBinding::open("lower");
    auto* lower = qobject_cast<CopySearchScreenController*>(Router::instance().currentController());
    QVERIFY(lower);
    QTRY_COMPARE(names(*lower->results()), QStringList{"lower.mkv"});
    CopySearchBinding::open("upper");
    auto* upper = qobject_cast<CopySearchScreenController*>(Router::instance().currentController());
    QVERIFY(upper && upper != lower);
    QTRY_COMPARE(names(*upper->results()), QStringList{"upper.mkv"});
    QPointer<CopySearchScreenController> gone(upper);
    Router::instance().back();
    QTRY_VERIFY(!gone);
    QCOMPARE(Router::instance().currentController(), lower);
    QCOMPARE(names(*lower->results()), QStringList{"lower.mkv"});
}

void SearchTest::updateCaption_data() {
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("caption");
    // Without a download, the caption is the first message, two spaces and the version, whatever
    // the progress. At 1.0 while downloading it is the second message. Below that, the fraction
    // fills the third message as a percentage with two decimals, so 0.425 gives 42.50 and 0.0
    // gives 0.00.
    const QString fresh = Messages::translate(QStringLiteral("下载更新")) + "  2.1.0";
    QTest::newRow("not downloading") << false << 0.5 << fresh;
    QTest::newRow("not downloading, whole") << false << 1.0 << fresh;
    QTest::newRow("whole") << true << 1.0 << Messages::translate(QStringLiteral("安装更新"));
    QTest::newRow("part") << true << 0.425
                          << Messages::translateWithArgs(QStringLiteral("下载中(%s%)"), {"42.50"});
    QTest::newRow("start") << true << 0.0
                           << Messages::translateWithArgs(QStringLiteral("下载中(%s%)"), {"0.00"});
}

void SearchTest::updateCaption() {
    QFETCH(bool, downloading);
    QFETCH(double, progress);
    QFETCH(QString, caption);
    QCOMPARE(SearchScreenController::getDownloadStr(downloading, progress, "2.1.0"), caption);
}

void SearchTest::historyAdds_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Adding puts the query first and removes any earlier equal entry. Entries compare exactly, so
    // trailing blanks and case make different entries, and an empty query adds nothing.
    QTest::newRow("already first")
        << QStringList{"abc", "x", "y"} << "abc" << QStringList{"abc", "x", "y"};
    QTest::newRow("moves to front")
        << QStringList{"x", "abc", "y"} << "abc" << QStringList{"abc", "x", "y"};
    QTest::newRow("new") << QStringList{"x", "y"} << "abc" << QStringList{"abc", "x", "y"};
    QTest::newRow("blanks count") << QStringList{"abc"} << "abc " << QStringList{"abc ", "abc"};
    QTest::newRow("case counts") << QStringList{"abc"} << "ABC" << QStringList{"ABC", "abc"};
    QTest::newRow("empty box") << QStringList{"x"} << "" << QStringList{"x"};
}

void SearchTest::historyAdds() {
    QFETCH(QStringList, stored);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    StorageUtil::instance().prefs()->setValue("searchRecords", stored);
    Router::instance().push(QStringLiteral("/search"));
    QVariant returned;
    auto open = [&]() -> QCoro::Task<> {
        // pushForResult opens /searchTrends and the coroutine waits there. onSearchClick answers
        // with the typed text, which both returns to the caller and is stored in searchRecords.
        returned = co_await Router::instance().pushForResult("/searchTrends");
    };
    auto waiting = open();
    auto* input = qobject_cast<SearchTrendsController*>(Router::instance().currentController());
    QVERIFY(input);
    QCOMPARE(input->recordList(), stored);
    input->setQueryText(query);
    input->onSearchClick();
    TestApp::await(std::move(waiting));
    QCOMPARE(returned, QVariant(query));
    QCOMPARE(StorageUtil::instance().prefs()->value("searchRecords").toStringList(), expected);
}

void SearchTest::historyKeepsTenAndClears() {
    QStringList ten;
    for (int i = 0; i < 10; ++i) ten << QString::number(i);
    StorageUtil::instance().prefs()->setValue("searchRecords", ten);
    SearchTrendsController input{QVariant()};
    input.onInit();
    QSignalSpy hasRecords(&input, &SearchTrendsController::hasRecordsChanged);
    // The list holds at most ten, so adding to a full list drops the last, oldest entry.
    input.addSearchHistory("new");
    QCOMPARE(input.recordList(), QStringList{"new"} + ten.mid(0, 9));
    // Adding an entry that is already present moves it to the front without a duplicate, keeping
    // the size at ten.
    input.addSearchHistory("5");
    QCOMPARE(input.recordList().size(), 10);
    QCOMPARE(input.recordList().first(), QStringLiteral("5"));
    QCOMPARE(input.recordList().count("5"), 1);

    // Clearing removes the searchRecords key itself.
    input.clearSearchHistory();
    QVERIFY(!input.hasRecords());
    QVERIFY(!StorageUtil::instance().prefs()->contains("searchRecords"));

    input.addSearchHistory("only");
    // Removing the last entry one at a time leaves the key in place, holding an empty list.
    input.removeSearchHistory("only");
    QVERIFY(!input.hasRecords());
    QVERIFY(StorageUtil::instance().prefs()->contains("searchRecords"));
    QCOMPARE(StorageUtil::instance().prefs()->value("searchRecords").toStringList(), QStringList());

    // A new opening reads what the last one stored, and shows the opening page's query.
    input.addSearchHistory("kept");
    SearchTrendsController reopened{QVariant("abc")};
    reopened.onInit();
    QCOMPARE(reopened.recordList(), QStringList{"kept"});
    QCOMPARE(reopened.queryText(), QStringLiteral("abc"));
}

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
