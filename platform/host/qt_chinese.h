// Qt's own texts (standard buttons, file dialogs, context menus) in Simplified Chinese, from the system's
// Qt translations; header-only so that the tools, which stand on Qt alone, share it with the host.
#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace plat::host {

// Installs Qt's zh_CN translation into the running application once; false when the application is not
// there yet or the translation is not installed (the texts then stay Qt's English).
inline bool LoadQtChinese() {
    static QTranslator* loaded = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (loaded && loaded->parent() == app) return true;
    auto* tr = new QTranslator(app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!tr->load(QStringLiteral("qtbase_zh_CN"), dir) &&
        !tr->load(QStringLiteral("qtbase_zh_CN"), QStringLiteral("/usr/share/qt6/translations"))) {
        delete tr;
        return false;
    }
    QCoreApplication::installTranslator(tr);
    loaded = tr;
    return true;
}

} // namespace plat::host
