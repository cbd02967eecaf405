#include "common/style/ProbeMemory.h"
#include "common/style/RendererChoice.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

Q_DECLARE_METATYPE(RendererChoice::Renderer)

namespace {
enum class Feedback { Focused, Hovered, Pressed };
}
Q_DECLARE_METATYPE(Feedback)

class TestRenderer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void choice_data();
    void choice();
    void onlyMaterialsShadowAndDelegateAreReplaced();
    void probeAnswersAreKeptPerDisplay();
    void displayKey_data();
    void displayKey();
    void aStartKeepsTheProbesAnswer();
    void elevatedToolBarDrawsItsBackgroundAndShadow();
    void delegateFeedbackStaysInsideTheDelegate();
    void controlFeedbackStaysInsideTheControl_data();
    void controlFeedbackStaysInsideTheControl();
    void labelsKeepTheirColourBesideAColouredIcon();

private:
    // A white square window of the given side around the given items, loaded under the software
    // style, once it is shown by the software renderer; null otherwise.
    std::unique_ptr<QQuickWindow> showWindow(QQmlEngine& engine, int side, const QByteArray& items);
};

void TestRenderer::initTestCase() {
    // What the client chooses where OpenGL is a software rasteriser.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestRenderer::choice_data() {
    QTest::addColumn<QString>("glRenderer");
    QTest::addColumn<bool>("chosenByUser");
    QTest::addColumn<RendererChoice::Renderer>("expected");
    using R = RendererChoice::Renderer;
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << false << R::Software;
    QTest::newRow("softpipe") << "softpipe" << false << R::Software;
    QTest::newRow("swrast") << "Mesa swrast" << false << R::Software;
    QTest::newRow("classic swrast") << "Software Rasterizer" << false << R::Software;
    QTest::newRow("no context") << "" << false << R::Software;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false << R::OpenGL;
    // A GPU driver built on LLVM is no software rasteriser.
    QTest::newRow("radeonsi") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << false
                              << R::OpenGL;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1060/PCIe/SSE2" << false << R::OpenGL;
    QTest::newRow("user's backend wins") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true << R::OpenGL;
}

void TestRenderer::choice() {
    QFETCH(QString, glRenderer);
    QFETCH(bool, chosenByUser);
    QFETCH(RendererChoice::Renderer, expected);
    QCOMPARE(RendererChoice::choose(glRenderer, chosenByUser), expected);
}

void TestRenderer::onlyMaterialsShadowAndDelegateAreReplaced() {
    const QString material =
        QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Controls/Material/");
    for (const QString& replaced :
         {material + QStringLiteral("impl/ElevationEffect.qml"),
          material + QStringLiteral("ItemDelegate.qml"),
          QStringLiteral("file:///usr/lib/qml/QtQuick/Controls/Material/ItemDelegate.qml")}) {
        const QUrl ours = RendererChoice::replacement(QUrl(replaced));
        QCOMPARE(ours.scheme(), QStringLiteral("qrc"));
        QVERIFY2(ours.path().startsWith(QStringLiteral("/qt/qml/Tarvio/")), qPrintable(replaced));
    }
    QVERIFY(
        RendererChoice::replacement(QUrl(material + QStringLiteral("ItemDelegate.qml"))) !=
        RendererChoice::replacement(QUrl(material + QStringLiteral("impl/ElevationEffect.qml"))));
    for (const QString& other :
         {material + QStringLiteral("ToolBar.qml"), material + QStringLiteral("SwipeDelegate.qml"),
          material + QStringLiteral("RoundButton.qml"),
          QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml"),
          QStringLiteral("file:///usr/lib/qml/Other/impl/ElevationEffect.qml"),
          QStringLiteral("file:///usr/lib/qml/Other/ItemDelegate.qml")})
        QCOMPARE(RendererChoice::replacement(QUrl(other)), QUrl(other));
}

void TestRenderer::probeAnswersAreKeptPerDisplay() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cache/renderer.ini"));
    const QString here = QStringLiteral("xcb\nDISPLAY=:0"),
                  there = QStringLiteral("xcb\nDISPLAY=:1");
    QCOMPARE(ProbeMemory(file).answer(here), std::nullopt);
    ProbeMemory(file).keep(here, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    // Read back by the next start, for that display alone.
    QCOMPARE(ProbeMemory(file).answer(here), QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    QCOMPARE(ProbeMemory(file).answer(there), std::nullopt);
    // "No context could be made" is an answer too, unlike none kept.
    ProbeMemory(file).keep(there, QString());
    QCOMPARE(ProbeMemory(file).answer(there), QString());
    ProbeMemory(file).forget(here);
    QCOMPARE(ProbeMemory(file).answer(here), std::nullopt);
    QCOMPARE(ProbeMemory(file).answer(there), QString());
}

void TestRenderer::displayKey_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("sameDriver");
    QTest::newRow("nothing changed") << "xcb"
                                     << ""
                                     << "" << true;
    QTest::newRow("another platform") << "wayland"
                                      << ""
                                      << "" << false;
    QTest::newRow("another X display") << "xcb"
                                       << "DISPLAY"
                                       << ":1" << false;
    QTest::newRow("a Wayland display") << "xcb"
                                       << "WAYLAND_DISPLAY"
                                       << "wayland-0" << false;
    QTest::newRow("software forced") << "xcb"
                                     << "LIBGL_ALWAYS_SOFTWARE"
                                     << "1" << false;
    QTest::newRow("gallium driver") << "xcb"
                                    << "GALLIUM_DRIVER"
                                    << "softpipe" << false;
    QTest::newRow("GLX vendor") << "xcb"
                                << "__GLX_VENDOR_LIBRARY_NAME"
                                << "nvidia" << false;
    QTest::newRow("unrelated variable") << "xcb"
                                        << "HOME"
                                        << "/elsewhere" << true;
}

void TestRenderer::displayKey() {
    QFETCH(QString, platform);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, sameDriver);
    QProcessEnvironment before;
    before.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    before.insert(QStringLiteral("HOME"), QStringLiteral("/home/a"));
    QProcessEnvironment after = before;
    if (!variable.isEmpty()) after.insert(variable, value);
    QCOMPARE(ProbeMemory::displayKey(QStringLiteral("xcb"), before) ==
                 ProbeMemory::displayKey(platform, after),
             sameDriver);
}

// The probe is the client itself run with --probe-opengl; this test binary stands in for it
// (see main) and answers a software rasteriser.
void TestRenderer::aStartKeepsTheProbesAnswer() {
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString key = ProbeMemory::displayKey(QGuiApplication::platformName(),
                                                QProcessEnvironment::systemEnvironment());
    QCOMPARE(ProbeMemory().answer(key), std::nullopt);
    RendererChoice::startProbe();
    QQmlEngine engine;
    RendererChoice::apply(engine);
    QVERIFY(RendererChoice::software());
    // What the next start on this display takes without waiting for a probe.
    QCOMPARE(ProbeMemory().answer(key), QStringLiteral("llvmpipe (stand-in probe)"));
}

std::unique_ptr<QQuickWindow> TestRenderer::showWindow(QQmlEngine& engine, int side,
                                                       const QByteArray& items) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    RendererChoice::installSoftwareStyle(engine);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
        "Window { visible: true; color: \"white\"; width: " +
            QByteArray::number(side) + "; height: " + QByteArray::number(side) + "\n" + items + "}",
        QUrl(QStringLiteral("qrc:/renderer/test.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) qWarning().noquote() << component.errorString();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(object.get()));
    if (!window) return nullptr;
    object.release();
    if (!QTest::qWaitForWindowExposed(window.get()) ||
        window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return nullptr;
    return window;
}

// The software renderer draws no shader effect: without the replacement, an elevated tool bar
// (the bottom bar of the main pages) lost its background and its shadow.
void TestRenderer::elevatedToolBarDrawsItsBackgroundAndShadow() {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = showWindow(engine, 200, R"(
        ToolBar {
            y: 40; width: 200; height: 60
            Material.elevation: 6
            Material.primary: "#3050c0"
            Material.background: "#3050c0"
        }
    )");
    QVERIFY(window);
    QImage frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = window->grabWindow()).pixelColor(100, 70) != Qt::white,
                             20000);
    const QColor bar = frame.pixelColor(100, 70);
    QVERIFY2(bar.blue() > 150 && bar.red() < 100, qPrintable(bar.name()));
    // Just below the bar: a shadow, darker than the window, lighter than the bar.
    const QColor below = frame.pixelColor(100, 102);
    QVERIFY2(below.lightness() < 250 && below.lightness() > 150, qPrintable(below.name()));
    // Far below: the window's own white.
    QCOMPARE(frame.pixelColor(100, 160), QColor(Qt::white));
}

// A button's label keeps the colour of its state when its icon is given another, as Material's
// does: the navigation bar's grey icons had greyed its labels on the software renderer.
void TestRenderer::labelsKeepTheirColourBesideAColouredIcon() {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = showWindow(engine, 200, R"(
        Column {
            Material.foreground: "#0000ff"
            ToolButton { objectName: "tool"; text: "tool"; icon.color: "#757575" }
            Button { objectName: "button"; flat: true; text: "button"; icon.color: "#757575" }
        }
    )");
    QVERIFY(window);
    for (const char* name : {"tool", "button"}) {
        auto* control = window->findChild<QQuickItem*>(QLatin1String(name));
        QVERIFY2(control, name);
        auto* label = control->property("contentItem").value<QQuickItem*>();
        QVERIFY2(label, name);
        QCOMPARE(label->property("color").value<QColor>(), QColor(0, 0, 255));
    }
}

// Material's ripple, once a delegate shows it, was drawn on the software renderer from the
// window's origin and past every clip: a focused or hovered row drew a grey circle as wide as
// itself over the rows and page around it, and no tint on the row.
void TestRenderer::delegateFeedbackStaysInsideTheDelegate() {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = showWindow(engine, 300, R"(
        Column {
            x: 60; y: 120; width: 180
            ItemDelegate { objectName: "focused"; width: parent.width; text: "focused"
                           focusPolicy: Qt.StrongFocus }
            // Hover is on where the platform has a pointer; the test's platform has none.
            ItemDelegate { objectName: "hovered"; width: parent.width; text: "hovered"
                           hoverEnabled: true }
            ItemDelegate { objectName: "idle"; width: parent.width; clip: true }
        }
    )");
    QVERIFY(window);
    auto* focused = window->findChild<QQuickItem*>(QStringLiteral("focused"));
    auto* hovered = window->findChild<QQuickItem*>(QStringLiteral("hovered"));
    QVERIFY(focused && hovered);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTRY_VERIFY(focused->property("visualFocus").toBool());
    const QPoint overHovered = hovered->mapToScene(QPointF(40, 10)).toPoint();
    // From above the window's content onto the row: hover starts with the first move it sees.
    QTest::mouseMove(window.get(), QPoint(overHovered.x(), 10));
    QTest::mouseMove(window.get(), overHovered);
    QTRY_VERIFY(hovered->property("hovered").toBool());

    const auto sceneRect = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    };
    const QRect focusedRect = sceneRect(focused);
    const QRect hoveredRect = sceneRect(hovered);
    // Every pixel of a delegate with feedback differs from the background (a tint under its
    // text), and no pixel elsewhere, the idle delegate's included.
    const auto fullyTinted = [](const QImage& frame, const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (frame.pixelColor(x, y) == Qt::white) return false;
        return true;
    };
    const auto strayPixels = [&](const QImage& frame) {
        int strays = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                strays += !focusedRect.contains(x, y) && !hoveredRect.contains(x, y) &&
                          frame.pixelColor(x, y) != Qt::white;
        return strays;
    };
    // Material's ripple fades its feedback in: the frame once both rows show it, or the last one.
    QImage frame;
    const auto settled = [&](const auto& shown) {
        return QTest::qWaitFor(
            [&] {
                frame = window->grabWindow().convertToFormat(QImage::Format_RGB32);
                return shown();
            },
            5000);
    };
    const QPoint inside = focusedRect.center();
    const bool bothTinted =
        settled([&] { return fullyTinted(frame, focusedRect) && fullyTinted(frame, hoveredRect); });
    QCOMPARE(frame.size(), window->size());
    QCOMPARE(strayPixels(frame), 0);
    QVERIFY(bothTinted);

    // A press on the hovered row deepens its tint below the focused row's, and stays inside too.
    const QColor focusTint = frame.pixelColor(inside.x(), focusedRect.bottom() - 2);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, overHovered);
    QTRY_VERIFY(hovered->property("down").toBool());
    const bool deepened = settled([&] {
        return frame.pixelColor(overHovered.x(), hoveredRect.bottom() - 2).lightness() <
               focusTint.lightness();
    });
    QCOMPARE(strayPixels(frame), 0);
    QVERIFY2(deepened,
             qPrintable(frame.pixelColor(overHovered.x(), hoveredRect.bottom() - 2).name()));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, overHovered);
}

void TestRenderer::controlFeedbackStaysInsideTheControl_data() {
    // The control's type and its properties, left open for the test's own.
    QTest::addColumn<QByteArray>("control");
    // How far past its rect the control may draw anyway: a raised button's shadow.
    QTest::addColumn<int>("shadow");
    QTest::addColumn<Feedback>("feedback");
    const struct {
        const char* name;
        const char* control;
        int shadow;
    } controls[] = {
        {"round tool button", "ToolButton { text: \"A\"", 0},
        {"wide tool button", "ToolButton { text: \"Downloads\"", 0},
        {"raised button", "Button { text: \"Start\"", 12},
        {"flat button", "Button { text: \"Start\"; flat: true", 0},
        {"highlighted flat button", "Button { text: \"Start\"; flat: true; highlighted: true", 0},
        {"item delegate", "ItemDelegate { text: \"Row\"; width: 120", 0},
        {"check box", "CheckBox { text: \"Seed\"", 0},
        {"switch", "Switch { text: \"Seed\"", 0},
    };
    const struct {
        const char* name;
        Feedback feedback;
    } feedbacks[] = {{"focused", Feedback::Focused},
                     {"hovered", Feedback::Hovered},
                     {"pressed", Feedback::Pressed}};
    for (const auto& [name, control, shadow] : controls)
        for (const auto& [state, feedback] : feedbacks)
            QTest::addRow("%s %s", name, state) << QByteArray(control) << shadow << feedback;
}

// Material's ripple, once a control shows it, was drawn on the software renderer from the
// window's origin and past every clip: a focused or pressed header button drew a grey circle at
// the window's top-left, and no feedback on the button.
void TestRenderer::controlFeedbackStaysInsideTheControl() {
    QFETCH(QByteArray, control);
    QFETCH(int, shadow);
    QFETCH(Feedback, feedback);
    QQmlEngine engine;
    // Hover is on where the platform has a pointer; the test's platform has none.
    const std::unique_ptr<QQuickWindow> window = showWindow(
        engine, 300,
        "Item { x: 120; y: 120; width: 160; height: 160\n" + control +
            "; objectName: \"control\"; hoverEnabled: true; focusPolicy: Qt.StrongFocus } }");
    QVERIFY(window);
    auto* item = window->findChild<QQuickItem*>(QStringLiteral("control"));
    QVERIFY(item);
    const auto grab = [&] { return window->grabWindow().convertToFormat(QImage::Format_RGB32); };
    const QImage idle = grab();
    const QRect rect =
        item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    const QPoint centre = rect.center();
    switch (feedback) {
        case Feedback::Focused:
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QTRY_VERIFY(item->property("visualFocus").toBool());
            break;
        case Feedback::Hovered:
            // From the window's bottom onto the control: hover starts with the first move it sees.
            QTest::mouseMove(window.get(), QPoint(centre.x(), 290));
            QTest::mouseMove(window.get(), centre);
            QTRY_VERIFY(item->property("hovered").toBool());
            break;
        case Feedback::Pressed:
            QTest::mousePress(window.get(), Qt::LeftButton, {}, centre);
            QTRY_VERIFY(item->property("down").toBool());
            break;
    }
    const auto changed = [&](const QImage& frame, const QRect& area, bool inside) {
        int pixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                pixels += area.contains(x, y) == inside && frame.pixel(x, y) != idle.pixel(x, y);
        return pixels;
    };
    // Material's ripple fades its feedback in: the first frame that shows it, or the last one.
    QImage frame;
    const bool shown = QTest::qWaitFor(
        [&] {
            frame = grab();
            return changed(frame, rect, true) > 0;
        },
        5000);
    QCOMPARE(frame.size(), idle.size());
    QCOMPARE(changed(frame, rect.adjusted(-shadow, -shadow, shadow, shadow), false), 0);
    QVERIFY(shown);
    if (feedback == Feedback::Pressed)
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre);
}

int main(int argc, char** argv) {
    if (RendererChoice::isProbe(argc, argv)) {
        std::printf("llvmpipe (stand-in probe)\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestRenderer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_renderer.moc"
