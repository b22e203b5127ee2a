// Penlode: lists, converts, edits and writes back the message texts of compiled scripts.
#include <QApplication>

#include "tools/scripteditor/form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    penlode::TForm1 form;
    form.show();
    return app.exec();
}
