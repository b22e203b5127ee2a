// Glyphorn's one window: pick the font file, the font and its effects, an offset and a spread level, see
// "测" previewed in the cell, and write the file beside the program.
#pragma once

#include "tools/fontcreator/aafont.h"
#include "tools/fontcreator/ft_backend.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace glyphorn {

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // folder: where the lists lie and the file is written (the program's own folder). backend: the text
    // backend to draw with (nullptr: the installed fonts).
    explicit TForm1(const QString& folder, TextBackend* backend = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces the font-and-effect dialog (tests answer it themselves): true when confirmed, with the
    // chosen font and effect written into the arguments.
    std::function<bool(LogFont& font, TAAEffect& effect)> dialog_runner;
    // Replaces the message box.
    std::function<void(const QString& text)> message_sink;

    // Controls (named as the window's own parts).
    QLabel* Image1;
    QButtonGroup* RadioGroup1;
    QSpinBox* speFontSize;
    QButtonGroup* RadioGroup2;
    QSpinBox* speX;
    QSpinBox* speY;
    QPushButton* btnSetFont;
    QPushButton* BitBtn1;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;
    QProgressBar* ProgressBar1;
    QLabel* FaceLabel;   // the face in use, and the configured one it stands in for
    QLabel* OutputLabel; // where the last generation wrote its file

    TAAFontEx& Renderer() { return *renderer_; }
    const Bitmap24& PreviewBitmap() const { return image_; }
    const LogFont& DialogFont() const { return dialog_font_; }

    void FormCreate();
    void btnSetFontClick();
    void RadioGroup1Click();
    void speFontSizeChange();
    void speXChange();
    void RadioGroup2Click();
    void BitBtn1Click();

    // From now on SIGTERM and SIGINT (noted by plat::CatchQuitSignals) close the window: a generation
    // under way stops at its next glyph and writes nothing, an open dialog is cancelled first.
    void WatchQuitSignals();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void Preview();
    void ShowFace();
    void ShowImage();
    void Message(const QString& text);
    int Cell() const;
    void PollQuitSignal();

    QString folder_;
    std::unique_ptr<FreeTypeBackend> own_backend_;
    TextBackend* backend_;
    Bitmap24 image_;
    std::unique_ptr<TAAFontEx> renderer_;
    LogFont dialog_font_;
    TAAEffect dialog_effect_;
    bool busy_ = false;
    bool quit_pending_ = false; // a quit signal waits for a generation or a dialog to end
    bool watching_ = false;
};

} // namespace glyphorn
