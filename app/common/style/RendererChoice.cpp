#include "common/style/RendererChoice.h"

#include "Core/Log/LogAreas.h"
#include "common/style/ProbeMemory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {
bool& chosenSoftware() {
    static bool software = false;
    return software;
}

QProcess*& probe() {
    static QProcess* running = nullptr;
    return running;
}

// The answer kept from an earlier start on this display, when there is one.
std::optional<QString>& remembered() {
    static std::optional<QString> answer;
    return answer;
}

// Ample for a probe that answers in a fraction of a second; it runs while the client starts.
constexpr int probeWaitMs = 5000;
// A kept answer is checked once the start is over, so the probe does not compete with it.
constexpr int recheckDelayMs = 10000;

QString displayKey() {
    return ProbeMemory::displayKey(QGuiApplication::platformName(),
                                   QProcessEnvironment::systemEnvironment());
}

QProcess* startProbeProcess(QObject* parent) {
    auto* process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(RendererChoice::probeArgument)});
    return process;
}

// What a probe that has ended said: its renderer, empty for no context; nothing when it
// crashed or hung, which says nothing about the driver.
std::optional<QString> answerOf(QProcess& process) {
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void keepAnswer(const std::optional<QString>& answer) {
    ProbeMemory memory;
    if (answer)
        memory.keep(displayKey(), *answer);
    else
        memory.forget(displayKey());
}

// Probes again in the background; the answer serves the next start.
void recheckLater() {
    QTimer::singleShot(recheckDelayMs, qApp, [] {
        QProcess* process = startProbeProcess(qApp);
        QObject::connect(process, &QProcess::finished, process, [process] {
            keepAnswer(answerOf(*process));
            process->deleteLater();
        });
    });
}

// Material's elevation shadow is a shader effect, which the software renderer does not draw:
// the shadowed control (tool bar, raised button, menu, dialog) would lose its background too.
// Its ripple, once shown, is drawn there from the window's origin and outside every clip.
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
    if (probe() || remembered() || chosenByUser()) return;
    remembered() = ProbeMemory().answer(displayKey());
    if (remembered()) {
        recheckLater();
        return;
    }
    probe() = startProbeProcess(nullptr);
}

void RendererChoice::apply(QQmlEngine& engine) {
    QString renderer = remembered().value_or(QString());
    if (QProcess* running = probe()) {
        if (!running->waitForFinished(probeWaitMs)) {
            running->kill();
            running->waitForFinished(probeWaitMs);
        }
        const std::optional<QString> answer = answerOf(*running);
        renderer = answer.value_or(QString());
        keepAnswer(answer);
        delete running;
        probe() = nullptr;
    }
    chosenSoftware() = choose(renderer, chosenByUser()) == Renderer::Software;
    qCDebug(lcApp).noquote() << "OpenGL renderer:"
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
    // Material's file (by its path's end) and ours that draws it without what the software
    // renderer draws wrongly: the elevation shadow's shader effect, the controls' ripple.
    static const struct {
        const char* material;
        const char* ours;
    } replaced[] = {
        {"/QtQuick/Controls/Material/impl/ElevationEffect.qml", "SoftwareElevationEffect.qml"},
        {"/QtQuick/Controls/Material/ItemDelegate.qml", "SoftwareItemDelegate.qml"},
        {"/QtQuick/Controls/Material/ToolButton.qml", "SoftwareToolButton.qml"},
        {"/QtQuick/Controls/Material/Button.qml", "SoftwareButton.qml"},
        {"/QtQuick/Controls/Material/CheckBox.qml", "SoftwareCheckBox.qml"},
        {"/QtQuick/Controls/Material/Switch.qml", "SoftwareSwitch.qml"},
    };
    for (const auto& [material, ours] : replaced)
        if (url.path().endsWith(QLatin1String(material)))
            return QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/common/style/") + QLatin1String(ours));
    return url;
}
