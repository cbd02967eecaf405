#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

// Which scene graph renderer the window draws with. Where the OpenGL the system offers is itself
// a software rasteriser, Qt Quick's own software renderer draws the same pages without LLVM and
// the rasteriser's threads, at a fraction of the memory; a real GPU keeps OpenGL.
class RendererChoice {
public:
    enum class Renderer { OpenGL, Software };

    // glRenderer: the GL_RENDERER text of a probe context, empty when none could be made;
    // chosenByUser: QT_QUICK_BACKEND or QSG_RHI_BACKEND is set, which always wins.
    static Renderer choose(const QString& glRenderer, bool chosenByUser);
    static bool isSoftwareRasteriser(const QString& glRenderer);

    // The probe is the client itself with this one argument, in a process of its own: loading
    // OpenGL (with Mesa's LLVM) to read its renderer would leave that cost in the client.
    static constexpr const char* probeArgument = "--probe-opengl";
    static bool isProbe(int argc, char** argv);
    // The probe's main: prints GL_RENDERER, or nothing when no context can be made.
    static int probeMain(int argc, char** argv);

    // Starts the probe as early as possible, once the application object exists, unless the
    // user chose a backend. An answer kept by an earlier start on this display (ProbeMemory)
    // is taken instead, and a probe a little later checks it for the next start.
    static void startProbe();
    // Before the first window: takes the probe's answer, sets the choice and, for the software
    // renderer, has the engine draw elevation shadows without shader effects.
    static void apply(QQmlEngine& engine);
    static bool software();
    // Has the engine draw Material's elevation shadows without shader effects and its item
    // delegates' press, hover and focus feedback inside the delegate.
    static void installSoftwareStyle(QQmlEngine& engine);

    // The URL the engine loads in place of a style file under the software renderer, or the
    // same URL.
    static QUrl replacement(const QUrl& url);

private:
    static bool chosenByUser();
};
