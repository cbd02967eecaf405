#include "common/style/RendererChoice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {
bool& chosenSoftware() {
    static bool software = false;
    return software;
}

QProcess*& probe() {
    static QProcess* running = nullptr;
    return running;
}

// Ample for a probe that answers in a fraction of a second; it runs while the client starts.
constexpr int probeWaitMs = 5000;

// Material's elevation shadow is a shader effect, which the software renderer does not draw:
// the shadowed control (tool bar, raised button, menu, dialog) would lose its background too.
class SoftwareStyleInterceptor : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& path, DataType type) override {
        return type == QmlFile ? RendererChoice::replacement(path) : path;
    }
};
}  // namespace

bool RendererChoice::isSoftwareRasteriser(const QString& glRenderer) {
    // Mesa's rasterisers; the oldest calls itself "Software Rasterizer".
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

RendererChoice::Renderer RendererChoice::choose(const QString& glRenderer, bool chosenByUser) {
    if (chosenByUser) return Renderer::OpenGL;  // left to Qt, which reads the user's choice
    // No context at all: OpenGL would draw nothing.
    if (glRenderer.isEmpty() || isSoftwareRasteriser(glRenderer)) return Renderer::Software;
    return Renderer::OpenGL;
}

bool RendererChoice::isProbe(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], probeArgument) == 0;
}

int RendererChoice::probeMain(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return 0;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    if (text) std::printf("%s\n", text);
    context.doneCurrent();
    return 0;
}

bool RendererChoice::chosenByUser() {
    return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
           qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
}

void RendererChoice::startProbe() {
    if (probe() || chosenByUser()) return;
    probe() = new QProcess;
    probe()->setProcessChannelMode(QProcess::SeparateChannels);
    probe()->setStandardErrorFile(QProcess::nullDevice());
    probe()->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(probeArgument)});
}

void RendererChoice::apply(QQmlEngine& engine) {
    QString renderer;
    if (QProcess* running = probe()) {
        if (!running->waitForFinished(probeWaitMs)) running->kill();
        renderer = QString::fromLocal8Bit(running->readAllStandardOutput()).trimmed();
        running->waitForFinished(probeWaitMs);
        delete running;
        probe() = nullptr;
    }
    chosenSoftware() = choose(renderer, chosenByUser()) == Renderer::Software;
    qDebug().noquote() << "OpenGL renderer:"
                       << (renderer.isEmpty() ? QStringLiteral("-") : renderer)
                       << (chosenSoftware() ? "- drawing with the software renderer" : "");
    if (!chosenSoftware()) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    installSoftwareStyle(engine);
}

void RendererChoice::installSoftwareStyle(QQmlEngine& engine) {
    static SoftwareStyleInterceptor interceptor;
    engine.addUrlInterceptor(&interceptor);
}

bool RendererChoice::software() {
    return chosenSoftware();
}

QUrl RendererChoice::replacement(const QUrl& url) {
    if (url.path().endsWith(QLatin1String("/QtQuick/Controls/Material/impl/ElevationEffect.qml")))
        return QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/common/style/SoftwareElevationEffect.qml"));
    return url;
}
