/*
 * Lets the user edit a font and its text effect in a modal form and hands the result back as new
 * values. The constructor copies the incoming settings into widgets, and into plain fields for
 * what no widget holds: the colours and the texture picture. The colour buttons and the picture
 * button change those fields while the dialog is open, so the caller's font and effect stay
 * untouched. After the dialog is accepted, the caller reads Font and GetEffect, which gather
 * widgets and fields again. Values outside a control's range are pulled to its nearest end on the
 * way in.
 */
#include "tools/fontcreator/form/fontdialog.h"
#include "tools/fontcreator/ft_backend.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace glyphorn {

namespace {
// The range has to be set before the value: a new QSpinBox runs from 0 to 99 and would cut a value
// of 255 down to 99.
QSpinBox* Spin(int lo, int hi, int v) {
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setValue(std::clamp(v, lo, hi));
    return s;
}
QCheckBox* Check(const QString& text, bool v) {
    auto* c = new QCheckBox(text);
    c->setChecked(v);
    return c;
}
QColor ToQColor(uint32_t c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
} // namespace

// On failure out is left untouched, so a caller keeps the picture it had.
bool LoadPicture(const QString& path, Picture* out) {
    QImage img(path);
    if (img.isNull()) return false;
    // Asked before the conversion, because ARGB32 has an alpha channel whatever the file had.
    const bool alpha = img.hasAlphaChannel();
    img = img.convertToFormat(QImage::Format_ARGB32);
    out->Reset(img.width(), img.height(), alpha);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            uint8_t* p = out->Px(x, y);
            p[0] = static_cast<uint8_t>(qBlue(row[x]));
            p[1] = static_cast<uint8_t>(qGreen(row[x]));
            p[2] = static_cast<uint8_t>(qRed(row[x]));
            p[3] = alpha ? static_cast<uint8_t>(qAlpha(row[x])) : 255;
        }
    }
    return true;
}

// The button edits *color in place and keeps the pointer for its whole life, so color must be a
// field that lives as long as the dialog. The field must also hold its starting value before this
// call, since the button is painted from it at once.
QPushButton* FontEffectDialog::ColorButton(uint32_t* color) {
    auto* b = new QPushButton(QString::fromUtf8("颜色…"));
    // Captured by value in the click handler below, so the copy outlives this function; it reads
    // *color anew at each call and shows the latest choice.
    auto paint = [b, color] {
        b->setStyleSheet(QString("background-color: %1").arg(ToQColor(*color).name()));
    };
    paint();
    connect(b, &QPushButton::clicked, this, [this, color, paint] {
        const QColor c = QColorDialog::getColor(ToQColor(*color), this);
        // A cancelled colour dialog returns an invalid colour, and the old one stays.
        if (c.isValid()) {
            *color = MakeColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                               static_cast<uint8_t>(c.blue()));
            paint();
        }
    });
    return b;
}

// base_ keeps the whole incoming font, so that Font can return the fields that have no control
// here, such as the charset.
FontEffectDialog::FontEffectDialog(const LogFont& font, const TAAEffect& e, QWidget* parent)
    : QDialog(parent), base_(font) {
    setWindowTitle(QString::fromUtf8("字体设置"));
    // The groups stand in two columns inside a scroll area, and OK and Cancel below it: the dialog takes the
    // room its groups need, at most the screen's, and scrolls them where the screen is smaller.
    auto* columns = new QWidget;
    auto* cl = new QHBoxLayout(columns);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    cl->addLayout(left);
    cl->addLayout(right);

    auto* fbox = new QGroupBox(QString::fromUtf8("字体"));
    auto* ff = new QFormLayout(fbox);
    family_ = new QComboBox;
    // Editable, so that a face that isn't installed can still be shown and kept; a fixed list
    // could not display it.
    family_->setEditable(true);
    for (const std::string& f : FreeTypeBackend::Families()) family_->addItem(QString::fromStdString(f));
    family_->setCurrentText(QString::fromStdString(font.face));
    // A negative height is shown by its size: -37 appears as 37, and Font returns it as 37.
    height_ = Spin(1, 100, std::abs(font.height));
    // The weight is reduced to a yes or no here; Font gives back kWeightBold or kWeightNormal, not
    // the exact weight that came in.
    bold_ = Check(QString::fromUtf8("粗体"), font.weight >= 600);
    italic_ = Check(QString::fromUtf8("斜体"), font.italic);
    font_color_ = font.color;
    ff->addRow(QString::fromUtf8("字体："), family_);
    ff->addRow(QString::fromUtf8("高度："), height_);
    ff->addRow(bold_);
    ff->addRow(italic_);
    ff->addRow(QString::fromUtf8("颜色："), ColorButton(&font_color_));
    left->addWidget(fbox);

    auto* ebox = new QGroupBox(QString::fromUtf8("效果"));
    auto* ef = new QFormLayout(ebox);
    alpha_ = Spin(0, 100, e.Alpha());
    blur_ = Spin(0, 100, e.Blur());
    noise_ = Spin(0, 255, e.Noise());
    spray_ = Spin(0, 100, e.Spray());
    angle_ = Spin(-360, 360, e.Angle());
    outline_ = Check(QString::fromUtf8("轮廓"), e.Outline());
    hmirror_ = Check(QString::fromUtf8("水平镜像"), e.HorzMirror());
    vmirror_ = Check(QString::fromUtf8("垂直镜像"), e.VertMirror());
    ef->addRow(QString::fromUtf8("不透明度："), alpha_);
    ef->addRow(QString::fromUtf8("模糊："), blur_);
    ef->addRow(QString::fromUtf8("噪声："), noise_);
    ef->addRow(QString::fromUtf8("喷溅："), spray_);
    ef->addRow(QString::fromUtf8("旋转："), angle_);
    ef->addRow(outline_);
    ef->addRow(hmirror_);
    ef->addRow(vmirror_);
    left->addWidget(ebox);
    left->addStretch();

    auto* sbox = new QGroupBox(QString::fromUtf8("阴影"));
    auto* sf = new QFormLayout(sbox);
    const TAAShadow& sh = e.Shadow();
    shadow_on_ = Check(QString::fromUtf8("启用"), sh.Enabled());
    sh_blur_ = Spin(0, 100, sh.Blur());
    sh_alpha_ = Spin(0, 100, sh.Alpha());
    sh_x_ = Spin(-20, 20, sh.OffsetX());
    sh_y_ = Spin(-20, 20, sh.OffsetY());
    sh_color_ = sh.Color();
    sf->addRow(shadow_on_);
    sf->addRow(QString::fromUtf8("模糊："), sh_blur_);
    sf->addRow(QString::fromUtf8("不透明度："), sh_alpha_);
    sf->addRow(QString::fromUtf8("颜色："), ColorButton(&sh_color_));
    sf->addRow(QString::fromUtf8("X 偏移："), sh_x_);
    sf->addRow(QString::fromUtf8("Y 偏移："), sh_y_);
    right->addWidget(sbox);

    auto* gbox = new QGroupBox(QString::fromUtf8("渐变与纹理"));
    auto* gf = new QFormLayout(gbox);
    grad_on_ = Check(QString::fromUtf8("渐变"), e.Gradual().Enabled());
    grad_style_ = new QComboBox;
    // GetEffect casts the chosen index straight to TGradualStyle, so the order of these entries
    // must follow that type's values. The six entries have indexes 0 to 5, hence the cap of 5
    // below.
    for (const char* s : {"从左到右", "从右到左", "从上到下", "从下到上", "从中间到两边", "从中间到上下"})
        grad_style_->addItem(QString::fromUtf8(s));
    grad_style_->setCurrentIndex(std::min<int>(e.Gradual().Style(), 5));
    grad_start_ = e.Gradual().StartColor();
    grad_end_ = e.Gradual().EndColor();
    tex_on_ = Check(QString::fromUtf8("纹理"), e.Texture().Enabled());
    tex_mode_ = new QComboBox;
    // As with the styles, the index is the TTextureMode value itself; a new mode needs an entry at
    // its own position and a higher cap below.
    for (const char* s : {"平铺", "拉伸", "居中", "原样"}) tex_mode_->addItem(QString::fromUtf8(s));
    tex_mode_->setCurrentIndex(std::min<int>(e.Texture().Mode(), 3));
    picture_ = e.Texture().GetPicture();
    auto* pic = new QPushButton(QString::fromUtf8("图片…"));
    // A cancelled file dialog gives an empty path. In that case, and when the file can't be read,
    // the earlier picture remains.
    connect(pic, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString::fromUtf8("纹理图片"));
        if (!f.isEmpty()) LoadPicture(f, &picture_);
    });
    gf->addRow(grad_on_);
    gf->addRow(QString::fromUtf8("样式："), grad_style_);
    gf->addRow(QString::fromUtf8("起始颜色："), ColorButton(&grad_start_));
    gf->addRow(QString::fromUtf8("结束颜色："), ColorButton(&grad_end_));
    gf->addRow(tex_on_);
    gf->addRow(QString::fromUtf8("方式："), tex_mode_);
    gf->addRow(QString::fromUtf8("图片："), pic);
    right->addWidget(gbox);
    right->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the groups grow with the scroll area's view; otherwise they would stay at their own
    // size when the dialog is widened.
    scroll->setWidgetResizable(true);
    scroll->setWidget(columns);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    // The stretch of 1 gives spare height to the scroll area, and the buttons keep theirs.
    top->addWidget(scroll, 1);
    top->addWidget(buttons);

    // The scroll area asks for its groups' whole size, as far as the screen leaves room beside the
    // buttons, the margins and a window frame.
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QMargins m = top->contentsMargins();
    constexpr int kFrameRoom = 40;
    // The scroll bar's width is added up front: when the height is cut and the vertical bar
    // appears, it would otherwise cover part of the width and bring up a horizontal bar too.
    const QSize want = columns->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0);
    const int roomW = screen.width() - m.left() - m.right() - kFrameRoom;
    const int roomH =
        screen.height() - m.top() - m.bottom() - top->spacing() - buttons->sizeHint().height() - kFrameRoom;
    // Set as a minimum because a scroll area's own size hint is capped and would open the dialog
    // smaller than its groups. For example, groups wanting 900 rows with room for 700 get 700 and
    // scroll.
    scroll->setMinimumSize(std::min(want.width(), roomW), std::min(want.height(), roomH));
    setMaximumSize(screen.size());
}

LogFont FontEffectDialog::Font() const {
    LogFont f = base_;
    f.face = family_->currentText().toStdString();
    // A cell height, as the window's own size spin gives it: ascent and descent fill it.
    f.height = height_->value();
    f.weight = bold_->isChecked() ? kWeightBold : kWeightNormal;
    f.italic = italic_->isChecked();
    f.color = font_color_;
    return f;
}

// Fills a fresh TAAEffect and assigns it to e in one step at the end, so a setting without a
// control here gets its default and not the value e had.
void FontEffectDialog::GetEffect(TAAEffect& e) const {
    TAAEffect n;
    n.SetAlpha(static_cast<TAlpha>(alpha_->value()));
    n.SetBlur(static_cast<TBlurStrength>(blur_->value()));
    // The spin box stops at 255, so the cast to uint8_t loses nothing.
    n.SetNoise(static_cast<uint8_t>(noise_->value()));
    n.SetSpray(static_cast<TSprayRange>(spray_->value()));
    n.SetAngle(static_cast<TAngle>(angle_->value()));
    n.SetOutline(outline_->isChecked());
    n.SetHorzMirror(hmirror_->isChecked());
    n.SetVertMirror(vmirror_->isChecked());
    TAAShadow& s = n.Shadow();
    s.SetEnabled(shadow_on_->isChecked());
    s.SetBlur(static_cast<TBlurStrength>(sh_blur_->value()));
    s.SetAlpha(static_cast<TAlpha>(sh_alpha_->value()));
    s.SetColor(sh_color_);
    s.SetOffsetX(static_cast<TOffset>(sh_x_->value()));
    s.SetOffsetY(static_cast<TOffset>(sh_y_->value()));
    TAAGradual& g = n.Gradual();
    g.SetEnabled(grad_on_->isChecked());
    g.SetStyle(static_cast<TGradualStyle>(grad_style_->currentIndex()));
    g.SetStartColor(grad_start_);
    g.SetEndColor(grad_end_);
    TAATexture& t = n.Texture();
    t.SetEnabled(tex_on_->isChecked());
    t.SetMode(static_cast<TTextureMode>(tex_mode_->currentIndex()));
    t.SetPicture(picture_);
    e.Assign(n);
}

} // namespace glyphorn
