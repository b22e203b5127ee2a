// The font-and-effect dialog: an installed family, a height of 1-100 pixels (returned as a positive height,
// the cell that ascent and descent fill, as the window's size spin sets it), bold, italic, colour, and every
// effect setting within its declared range, with a picture file for the texture. Its groups stand in two
// columns and scroll where the screen is too small for them; OK and Cancel stay below.
#pragma once

#include "tools/fontcreator/aaeffect.h"
#include "tools/fontcreator/textbackend.h"

#include <QDialog>

class QComboBox;
class QSpinBox;
class QCheckBox;
class QPushButton;

namespace glyphorn {

class FontEffectDialog : public QDialog {
    Q_OBJECT
  public:
    FontEffectDialog(const LogFont& font, const TAAEffect& effect, QWidget* parent = nullptr);
    LogFont Font() const;
    // Copies the dialog's effect settings into e.
    void GetEffect(TAAEffect& e) const;

  private:
    QPushButton* ColorButton(uint32_t* color);
    QComboBox* family_;
    QSpinBox* height_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    uint32_t font_color_ = 0;
    QSpinBox *alpha_, *blur_, *noise_, *spray_, *angle_;
    QCheckBox *outline_, *hmirror_, *vmirror_;
    QCheckBox* shadow_on_;
    QSpinBox *sh_blur_, *sh_alpha_, *sh_x_, *sh_y_;
    uint32_t sh_color_ = 0;
    QCheckBox* grad_on_;
    QComboBox* grad_style_;
    uint32_t grad_start_ = 0, grad_end_ = 0;
    QCheckBox* tex_on_;
    QComboBox* tex_mode_;
    Picture picture_;
    LogFont base_;
};

// Loads a picture file through Qt's image readers; false when it can't be read.
bool LoadPicture(const QString& path, Picture* out);

} // namespace glyphorn
