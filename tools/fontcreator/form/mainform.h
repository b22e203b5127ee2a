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

struct GenerateResult;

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
    // Replaces the question asked before a file whose glyphs lose ink at the cell's edge is written: true
    // writes it, false goes back to the settings.
    std::function<bool(const QString& report)> cut_question;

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
    // The height and offsets at which the glyphs of the lists the build writes lie whole in their cells,
    // for the chosen file and the working font and effect; the offsets too when `offsets`.
    void ApplyFittingPlacement(bool offsets);
    bool AskWriteCut(const GenerateResult& cuts);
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
    // The height and the offsets stay the fitting ones until the maker sets them (the spins, or a height
    // of the dialog's own).
    bool height_set_ = false;
    bool offsets_set_ = false;
    bool placing_ = false; // the spins are being set to the fitting placement
    bool busy_ = false;
    bool quit_pending_ = false; // a quit signal waits for a generation or a dialog to end
    bool watching_ = false;
};

} // namespace glyphorn
