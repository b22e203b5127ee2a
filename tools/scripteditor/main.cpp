// Penlode: lists, converts, edits and writes back the message texts of compiled scripts.
#include <QApplication>

#include "platform/host/qt_chinese.h"
#include "platform/system/signals.h"
#include "tools/scripteditor/form.h"

int main(int argc, char** argv) {
    plat::IgnoreFileSizeSignal(); // a save over the size limit fails and says so
    plat::CatchQuitSignals();     // SIGTERM and SIGINT close the window (TForm1::WatchQuitSignals)
    QApplication app(argc, argv);
    plat::host::LoadQtChinese();
    penlode::TForm1 form;
    form.show();
    form.WatchQuitSignals();
    form.OpenCommandLine(QCoreApplication::arguments());
    return app.exec();
}
