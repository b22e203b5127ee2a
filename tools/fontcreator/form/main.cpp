// Glyphorn: writes the engine's bitmap font files from an installed font.
#include "platform/host/qt_chinese.h"
#include "platform/system/files.h"
#include "platform/system/signals.h"
#include "tools/fontcreator/form/mainform.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    const int64_t start = plat::WallClockNs();
    plat::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    plat::CatchQuitSignals();     // SIGTERM and SIGINT close the window (TForm1::WatchQuitSignals)
    QApplication app(argc, argv);
    plat::host::LoadQtChinese();
    const std::string self = plat::OwnProgramFile();
    const QString folder = self.empty() ? QCoreApplication::applicationDirPath()
                                        : QFileInfo(QString::fromStdString(self)).absolutePath();
    // Font files a killed run left half-written.
    plat::RemoveLeftoverTempFiles(folder.toStdString(), start);
    glyphorn::TForm1 form(folder);
    form.show();
    form.WatchQuitSignals();
    return app.exec();
}
