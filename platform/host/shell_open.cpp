// Web addresses and local files handed to the desktop's default program.
#include "platform/host/host.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace plat::host {
namespace {

// Hand adds to this list in an offscreen run instead of starting a program, and TakeOpenedTargets
// empties it.
std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
}

// The record keeps the caller's own text, not the parsed URL; offscreen it always reports success.
bool Hand(const QUrl& url, const std::string& what) {
    if (IsOffscreen()) {
        Opened().push_back(what);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

bool OpenWebAddress(const std::string& text) {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A bare name without a scheme parses as a path, so its host is empty and it is refused.
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) return false;
    return Hand(url, text);
}

bool OpenLocalFile(const std::string& path) {
    const QString p = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    const QFileInfo info(p);
    // Directories and missing paths stop here.
    if (path.empty() || !info.isFile()) return false;
    return Hand(QUrl::fromLocalFile(info.absoluteFilePath()), path);
}

std::vector<std::string> TakeOpenedTargets() {
    std::vector<std::string> out;
    // Swapping with an empty vector returns each target once.
    out.swap(Opened());
    return out;
}

} // namespace plat::host
