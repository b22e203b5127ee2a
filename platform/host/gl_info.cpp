// The GL renderer's name for the environment report.
#include "platform/host/host.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace plat::host {

// Makes a short-lived context current on an offscreen surface just to ask GL for its renderer
// string; when any step fails, the result is empty.
std::string GlRendererName() {
    if (!qApp || IsOffscreen()) return std::string();
    QOpenGLContext context;
    if (!context.create()) return std::string();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::string();
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, because GL owns the characters; a null answer
    // becomes an empty string.
    std::string out = name ? name : "";
    context.doneCurrent();
    return out;
}

} // namespace plat::host
