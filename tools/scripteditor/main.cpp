// Penlode: lists, converts, edits and writes back the message texts of compiled scripts.
#include <QApplication>

#include "platform/host/qt_chinese.h"
#include "tools/scripteditor/form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plat::host::LoadQtChinese();
    penlode::TForm1 form;
    form.show();
    form.OpenCommandLine(QCoreApplication::arguments());
    return app.exec();
}
