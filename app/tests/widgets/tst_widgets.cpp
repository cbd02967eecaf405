/*
 * Checks the Tarvio QML widgets and the C++ helpers behind them against one root window, which is
 * loaded once for the whole run. initTestCase keeps preferences in a temporary directory and loads
 * the root. create() then compiles a QML snippet with QtQuick and Tarvio imported, parents the
 * item to the window's content item and hands it to a unique_ptr. Data-driven slots pair a _data
 * table with a test body. init makes any warning that names a qrc:/ URL fail the current test. The
 * remaining tests call the layout, range-formatting, pulse, QR and profile helpers directly.
 */
#include "MyApp.h"
#include "TestApp.h"
#include "common/entity/SignInModel.h"
#include "toolkit/Router.h"
#include "widgets/Animation/StateAnimationState.h"
#include "widgets/Formatter/NumericalRangeFormatter.h"
#include "widgets/QrCode/QrCodeView.h"
#include "widgets/ResponsiveBuilder/ScreenLayout.h"
#include "widgets/RoundImage/RoundImage.h"
#include "widgets/UserProfile/UserProfileData.h"
#include "widgets/navigationBar/CommonNavigation.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built Tarvio QML module, so the snippets' import Tarvio resolves.
Q_IMPORT_QML_PLUGIN(TarvioPlugin)

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test function, so a warning from one of the module's qrc:/ files fails that
    // test instead of only being printed.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/"))); }
    void everyComponentLoads_data();
    void everyComponentLoads();
    void screenLayout_data();
    void screenLayout();
    void navigationBar();
    void numericalRange_data();
    void numericalRange();
    void adjustableText_data();
    void adjustableText();
    void scaleAnimationPulses();
    void qrCodeOfAKey();
    void userProfileOfARecord();

private:
    // A component of the module placed in the root window; deleted with the test's scope.
    std::unique_ptr<QQuickItem> create(const QString& qml);

    // Temporary directory handed to TestApp::usePreferences; it is removed with the test object.
    QTemporaryDir m_dir;
    // Engine and window loaded once in initTestCase and shared by every test; create() needs both.
    TestApp::Root m_root;
};

void WidgetsTest::initTestCase() {
    // Called before loadRoot, so the root is loaded with preferences kept in the temporary
    // directory.
    TestApp::usePreferences(m_dir);
    m_root = TestApp::loadRoot();
    // Every later test dereferences the window, so a failed load here stops the whole run.
    QVERIFY(m_root.window);
}

std::unique_ptr<QQuickItem> WidgetsTest::create(const QString& qml) {
    // The component uses the shared engine, so the Tarvio types it knows are available to the
    // snippet.
    QQmlComponent component(m_root.engine.get());
    // Each snippet gets both imports prepended, so the data rows write only the object itself.
    component.setData(("import QtQuick\nimport Tarvio\n" + qml).toUtf8(), QUrl());
    // The item is deleted when the returned pointer leaves the test's scope.
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    // On a failed compile the errors are printed, so the QVERIFY on a null item comes with its
    // cause.
    if (!item)
        qWarning() << component.errorString();
    else
        item->setParentItem(m_root.window->contentItem());
    return item;
}

void WidgetsTest::everyComponentLoads_data() {
    // Each row is one widget with the fewest properties it needs to build.
    QTest::addColumn<QString>("qml");
    QTest::newRow("ResponsiveBuilder")
        << "ResponsiveBuilder { width: 480; mobile: Component { Item {} } }";
    QTest::newRow("CommonNavigationBar")
        << "CommonNavigationBar { width: 480; selectedPosition: 1 }";
    QTest::newRow("AsyncButton") << "AsyncButton { text: 'Go'; loading: true }";
    // SubmitButton is wrapped in a 300-wide Item, so the width check is made on the wrapper.
    QTest::newRow("SubmitButton") << "Item { width: 300; SubmitButton { label: 'Send' } }";
    QTest::newRow("BtnFlatButton") << "BtnFlatButton { label: 'Sign up' }";
    QTest::newRow("InputForm") << "InputForm { hint: 'key'; obscure: true }";
    QTest::newRow("AdjustableText") << "AdjustableText { text: 'Torrent'; maxWidth: 80 }";
    QTest::newRow("ScaleAnimation") << "ScaleAnimation { autoPlay: true; Rectangle { width: 10; "
                                       "height: 10 } }";
    QTest::newRow("UserProfile") << "UserProfile { width: 300 }";
    QTest::newRow("QrCodeView") << "QrCodeView { width: 220; height: 220; text: 'key' }";
}

void WidgetsTest::everyComponentLoads() {
    QFETCH(QString, qml);
    auto item = create(qml);
    QVERIFY(item);
    // A widget passes with either a positive implicit width from its content or the width its row
    // sets.
    QVERIFY(item->implicitWidth() > 0 || item->width() > 0);
}

void WidgetsTest::screenLayout_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("layout");
    // Rows sit on both sides of each threshold: 599 and 600 split mobile from tablet, and 1099 and
    // 1100 split tablet from desktop.
    QTest::newRow("480") << 480.0 << int(ScreenLayout::Mobile);
    QTest::newRow("599") << 599.0 << int(ScreenLayout::Mobile);
    QTest::newRow("600") << 600.0 << int(ScreenLayout::Tablet);
    QTest::newRow("1099") << 1099.0 << int(ScreenLayout::Tablet);
    QTest::newRow("1100") << 1100.0 << int(ScreenLayout::Desktop);
}

void WidgetsTest::screenLayout() {
    QFETCH(qreal, width);
    QFETCH(int, layout);
    // Compared as int because the data column holds the enum as int.
    QCOMPARE(int(ScreenLayout::forWidth(width)), layout);
    // isDesktop must agree with forWidth, so it is true only for the 1100 row.
    QCOMPARE(ScreenLayout::isDesktop(width), layout == ScreenLayout::Desktop);
    // The builder itself takes the layout of its width.
    auto builder = create(
        QStringLiteral("ResponsiveBuilder { mobile: Component { Item { objectName: 'mobile' } }\n"
                       "tablet: Component { Item { objectName: 'tablet' } }\n"
                       "desktop: Component { Item { objectName: 'desktop' } } }"));
    // The width is set after creation, so the builder has to react to a width change and not only
    // to its first value.
    builder->setWidth(width);
    // Indexed by the layout's int value, which matches this list only while Mobile, Tablet and
    // Desktop are 0, 1 and 2.
    const QStringList names{"mobile", "tablet", "desktop"};
    // Retried until the builder's loaded item carries the expected objectName, because the swap
    // can land after the event loop runs.
    QTRY_COMPARE(builder->property("item").value<QObject*>()->objectName(), names.at(layout));
}

void WidgetsTest::navigationBar() {
    // Routes of the bar's own: the pages themselves do not matter here.
    const QString page = QStringLiteral("pages/NotFoundScreen/NotFoundScreen.qml");
    // All three routes share one page. The last line of this test puts MyApp::routes() back so
    // later tests see the app's own table.
    Router::instance().setRoutes({{"/notFound", page, nullptr, Transition::None, nullptr},
                                  {"/search", page, nullptr, Transition::None, nullptr},
                                  {"/download", page, nullptr, Transition::None, nullptr}});
    // The stack is now /search with /download pushed on top.
    Router::instance().replaceAll(QStringLiteral("/search"));
    Router::instance().push(QStringLiteral("/download"));
    CommonNavigation::select(1);  // the page already shown
    // Selecting the index of the page already shown leaves both entries on the stack.
    QCOMPARE(Router::instance().stackNames(), (QStringList{"/search", "/download"}));
    // Index 0 goes back to /search by dropping /download instead of pushing a new entry.
    CommonNavigation::select(0);
    QCOMPARE(Router::instance().stackNames(), QStringList{"/search"});
    // routeFor only names routes, so 2 and 3 map to routes missing from this test's table. Index 4
    // lies past the bar's entries and gives an empty string.
    QCOMPARE(CommonNavigation::routeFor(2), QStringLiteral("/profile"));
    QCOMPARE(CommonNavigation::routeFor(3), QStringLiteral("/backend"));
    QCOMPARE(CommonNavigation::routeFor(4), QString());
    Router::instance().setRoutes(MyApp::routes());
}

void WidgetsTest::numericalRange_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // A value over the maximum is clamped rather than rejected: 300 becomes 256.
    QTest::newRow("above the maximum") << "30"
                                       << "300"
                                       << "256";
    // Typing 0 into an empty field is raised to the minimum, 1.
    QTest::newRow("below the minimum") << ""
                                       << "0"
                                       << "1";
    // Clearing is allowed and gives empty text, not the minimum.
    QTest::newRow("cleared") << "12"
                             << ""
                             << "";
    QTest::newRow("within") << "1"
                            << "12"
                            << "12";
    // A non-digit keeps the previous text, 12.
    QTest::newRow("a letter") << "12"
                              << "12a"
                              << "12";
    // The maximum itself is kept as typed, so the bound is inclusive.
    QTest::newRow("the bounds") << "25"
                                << "256"
                                << "256";
}

void WidgetsTest::numericalRange() {
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // format takes the text before and after an edit and returns what the field should hold,
    // within 1 to 256.
    const NumericalRangeFormatter formatter(1, 256);
    QCOMPARE(formatter.format(before, typed), kept);
}

void WidgetsTest::adjustableText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("short word") << "BT" << false;
    QTest::newRow("long text") << "A very long label that cannot fit" << true;
}

void WidgetsTest::adjustableText() {
    QFETCH(QString, text);
    QFETCH(bool, shrunk);
    // Width is bounded to 50..80, so implicitWidth must stay in that range whatever the text.
    auto item = create(QStringLiteral("AdjustableText { minWidth: 50; maxWidth: 80 }"));
    item->setProperty("text", text);
    const qreal width = item->implicitWidth();
    QVERIFY(width >= 50 && width <= 80);
    const qreal scale = item->property("textScale").toReal();
    if (shrunk) {
        // Long text pins the width at maxWidth and scales the glyphs down. naturalWidth times
        // textScale must fit in 80, with a tiny tolerance for floating error.
        QCOMPARE(width, 80.0);
        QVERIFY(scale < 1);
        QVERIFY(item->property("naturalWidth").toReal() * scale <= 80.0 + 1e-6);
    } else {
        // Short text is padded out to minWidth at full scale, not shrunk.
        QCOMPARE(width, 50.0);
        QCOMPARE(scale, 1.0);
    }
}

void WidgetsTest::scaleAnimationPulses() {
    StateAnimationState pulse;
    // Short timings keep a full run to well under a second.
    pulse.setDuration(20);
    pulse.setDelay(10);
    // Records each countChanged, so the number of emissions can be checked against count().
    QSignalSpy counted(&pulse, &StateAnimationState::countChanged);
    qreal highest = 0;
    // Tracks the peak scale over every value change of the run.
    connect(&pulse, &StateAnimationState::valueChanged, this,
            [&] { highest = qMax(highest, pulse.value()); });
    pulse.play();
    QTRY_COMPARE(pulse.count(), 4);  // two pulses: four half-cycles
    QCOMPARE(pulse.value(), 1.0);    // back at the start
    // The peak passes 1.05 and never exceeds 1.1.
    QVERIFY(highest > 1.05 && highest <= 1.1);

    // A play during a pulse starts the count again and pulses twice more.
    pulse.play();
    QTRY_VERIFY(pulse.count() >= 1);  // a loaded machine may see a later half-cycle first
    // A second play while the restarted pulse runs sets count back to 0 at once, with no wait.
    pulse.play();
    QCOMPARE(pulse.count(), 0);
    // Cleared after the reset, so only this run's four half-cycles are counted, each emitted once.
    counted.clear();
    QTRY_COMPARE(pulse.count(), 4);
    QCOMPARE(counted.count(), 4);
    QTest::qWait(60);  // nothing runs past the last half-cycle
    QCOMPARE(pulse.count(), 4);

    // A play in mid-pulse goes on from where the scale stands, with no jump back to 1.0.
    pulse.setDuration(200);
    pulse.play();
    // Waits for the first half-cycle to pass 1.03, so the restart lands mid-pulse.
    QTRY_VERIFY(pulse.count() == 0 && pulse.value() > 1.03);
    pulse.play();
    // Scale at the moment of restart; the forward run must not go below it.
    const qreal stoppedAt = pulse.value();
    qreal lowest = 2;
    // Connected after play, so only values emitted after the restart are seen. lowest starts at 2,
    // above any scale.
    connect(&pulse, &StateAnimationState::valueChanged, this, [&] {
        if (pulse.count() == 0) lowest = qMin(lowest, pulse.value());  // the forward run
    });
    // Waits until the forward run ends, so lowest has seen all of it.
    QTRY_VERIFY(pulse.count() >= 1);
    QVERIFY2(lowest >= stoppedAt, qPrintable(QStringLiteral("%1 < %2").arg(lowest).arg(stoppedAt)));
}

void WidgetsTest::qrCodeOfAKey() {
    const auto symbol = QrCodeView::encode(QStringLiteral("0123456789abcdefghijklmnopqrstuv"));
    QVERIFY(symbol.width >= 21 && (symbol.width - 21) % 4 == 0);  // a QR version's size
    // One flag per module: width × width entries, for example 441 for a 21-module symbol.
    QCOMPARE(symbol.dark.size(), qsizetype(symbol.width) * symbol.width);
    // The three finder patterns: a dark 7 x 7 ring with a dark 3 x 3 centre.
    for (const auto& [ox, oy] : {std::pair{0, 0}, {symbol.width - 7, 0}, {0, symbol.width - 7}}) {
        for (int i = 0; i < 7; ++i) {
            // Top and bottom rows of the ring, then its left and right columns.
            QVERIFY(symbol.isDark(ox + i, oy) && symbol.isDark(ox + i, oy + 6));
            QVERIFY(symbol.isDark(ox, oy + i) && symbol.isDark(ox + 6, oy + i));
        }
        // The inner ring at offset 1 is light, and the centre module (3, 3) is dark.
        QVERIFY(!symbol.isDark(ox + 1, oy + 1) && symbol.isDark(ox + 3, oy + 3));
    }
    // A different text gives a different pattern of modules.
    QVERIFY(QrCodeView::encode(QStringLiteral("another key")).dark != symbol.dark);
    QCOMPARE(QrCodeView::encode(QString()).width, 0);  // nothing to draw for the empty key
}

void WidgetsTest::userProfileOfARecord() {
    SignInResultModel record;
    // Long enough to overflow the 200-wide header.
    record.username = QStringLiteral("a reader whose name is far too long for one short line");
    // The integer id is shown as decimal text, "42".
    record.userid = 42;
    record.profile.locale = QStringLiteral("zh_CN");
    const UserProfileData data = UserProfileData::of(record);
    QCOMPARE(data.userId(), QStringLiteral("42"));
    QCOMPARE(data.locale(), QStringLiteral("en_US"));  // whatever the user's language

    auto header = create(QStringLiteral("UserProfile { width: 200 }"));
    header->setProperty("profile", QVariant::fromValue(data));
    QQuickItem* name = nullptr;
    // Looks for the item whose text is the whole username; the last match is kept.
    for (auto* child : header->findChildren<QQuickItem*>())
        if (child->property("text").toString() == record.username) name = child;
    QVERIFY(name);
    QVERIFY(name->property("truncated").toBool());  // one line, ended with an ellipsis
    QCOMPARE(name->property("lineCount").toInt(), 1);

    // The avatar is a circle: its corners stay clear, its centre shows the logo.
    auto* avatar = header->findChild<RoundImage*>();
    // Painted only once the avatar reports ready.
    QVERIFY(avatar && avatar->ready());
    // Off-screen canvas the avatar's size, cleared to transparent so unpainted pixels keep alpha
    // 0.
    QImage canvas(int(avatar->width()), int(avatar->height()), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Draws straight into the canvas, without the window rendering anything.
    avatar->paint(&painter);
    painter.end();
    // On a 50 px avatar the circle has radius 25 about (25, 25). (1, 1) and (48, 48) are about 34
    // and 33 px from the centre, so they lie outside it.
    QCOMPARE(canvas.width(), 50);
    QCOMPARE(qAlpha(canvas.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(canvas.pixel(48, 48)), 0);
    QVERIFY(qAlpha(canvas.pixel(25, 25)) > 0);
}

// Builds the application object the QML window needs and runs the private slots in declaration
// order.
QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
