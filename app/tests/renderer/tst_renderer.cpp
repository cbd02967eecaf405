#include "common/style/RendererChoice.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(RendererChoice::Renderer)

class TestRenderer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void choice_data();
    void choice();
    void onlyMaterialsShadowIsReplaced();
    void elevatedToolBarDrawsItsBackgroundAndShadow();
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

void TestRenderer::onlyMaterialsShadowIsReplaced() {
    const QUrl shadow(
        QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Controls/Material/impl/"
                       "ElevationEffect.qml"));
    QCOMPARE(RendererChoice::replacement(shadow).scheme(), QStringLiteral("qrc"));
    QVERIFY(
        RendererChoice::replacement(shadow).path().startsWith(QStringLiteral("/qt/qml/Tarvio/")));
    for (const QString& other :
         {QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Controls/Material/ToolBar.qml"),
          QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml"),
          QStringLiteral("file:///usr/lib/qml/Other/impl/ElevationEffect.qml")})
        QCOMPARE(RendererChoice::replacement(QUrl(other)), QUrl(other));
}

// The software renderer draws no shader effect: without the replacement, an elevated tool bar
// (the bottom bar of the main pages) lost its background and its shadow.
void TestRenderer::elevatedToolBarDrawsItsBackgroundAndShadow() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    RendererChoice::installSoftwareStyle(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        Window {
            width: 200; height: 200; visible: true; color: "white"
            ToolBar {
                y: 40; width: 200; height: 60
                Material.elevation: 6
                Material.primary: "#3050c0"
                Material.background: "#3050c0"
            }
        }
    )",
                      QUrl(QStringLiteral("qrc:/renderer/test.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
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

QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
