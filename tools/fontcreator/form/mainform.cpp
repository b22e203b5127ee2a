/*
 * Runs the main window: the user picks a font file, size, offsets, spread level and font, sees a
 * sample glyph, and generates the file. One renderer_ draws on the canvas of image_ for both the
 * preview and the generation, and ShowImage copies image_ to the screen. Changes to the file or
 * font go through ApplyFittingPlacement, which sets height and offsets unless the user has chosen
 * their own; height_set_ and offsets_set_ remember that choice, and placing_ marks changes made by
 * the program. While busy_ is set the window refuses to close, and a quit signal waits in
 * quit_pending_ until the generation and any open dialog have ended.
 */
#include "tools/fontcreator/form/mainform.h"
#include "platform/codepage/codepage.h"
#include "platform/system/signals.h"
#include "tools/fontcreator/form/fontdialog.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/tables.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSizePolicy>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace glyphorn {

namespace {
QString U(const char* s) {
    return QString::fromUtf8(s);
}

QSpinBox* MakeSpin(int lo, int hi, int v) {
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setValue(v);
    return s;
}

// Converted to code page 936 once, on the first call; DrawPreviewText gets these bytes and not
// UTF-8.
const std::string& PreviewText() {
    static const std::string text = plat::cp::FromUtf8(plat::cp::CodePage::k936, "测");
    return text;
}

// The lists the build writes beside the program.
const std::vector<std::string>& BuiltFullList() {
    // A static local, so the table is built and split on the first call only; later placements
    // reuse the list.
    static const std::vector<std::string> list = SplitList(BuildFullTable());
    return list;
}
const std::vector<std::string>& BuiltHalfList() {
    static const std::vector<std::string> list = SplitList(BuildHalfTable());
    return list;
}
} // namespace

// A backend passed in is used but not owned and must outlive the window; without one the window
// creates and owns a FreeTypeBackend.
TForm1::TForm1(const QString& folder, TextBackend* backend, QWidget* parent)
    : QWidget(parent), folder_(folder), backend_(backend) {
    if (!backend_) {
        own_backend_ = std::make_unique<FreeTypeBackend>();
        backend_ = own_backend_.get();
    }
    setWindowTitle(U("Velquor Font Creator"));

    // The window takes the size its controls need in the font they are shown in, so no caption is cut.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 0);
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel(U("预览:")));
    Image1 = new QLabel;
    Image1->setFixedSize(38, 38);
    Image1->setStyleSheet("border: 1px solid gray");
    previewRow->addWidget(Image1);
    previewRow->addStretch();
    top->addLayout(previewRow);

    auto* files = new QGroupBox(U("选择生成文件"));
    auto* fl = new QGridLayout(files);
    RadioGroup1 = new QButtonGroup(this);
    // The button id is the index into kFontFiles, which Cell and BitBtn1Click rely on. Two buttons
    // stand in a row: id 3 goes to row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kFontFiles[i].file));
        RadioGroup1->addButton(b, i);
        fl->addWidget(b, i / 2, i % 2);
    }
    RadioGroup1->button(2)->setChecked(true);
    top->addWidget(files);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(U("字体大小：")));
    // The 1 is only a starting value; FormCreate replaces it with the fitting height.
    speFontSize = MakeSpin(1, 100, 1);
    if (auto* le = speFontSize->findChild<QLineEdit*>()) le->setReadOnly(true); // arrows only
    sizeRow->addWidget(speFontSize);
    sizeRow->addWidget(new QLabel(U("像素")));
    sizeRow->addStretch();
    top->addLayout(sizeRow);

    top->addWidget(new QLabel(U("偏移量：")));
    auto* offRow = new QHBoxLayout;
    speX = MakeSpin(-9, 9, 0);
    speY = MakeSpin(-9, 9, 0);
    offRow->addWidget(new QLabel(U("X：")));
    offRow->addWidget(speX);
    offRow->addWidget(new QLabel(U("像素")));
    offRow->addWidget(new QLabel(U("Y：")));
    offRow->addWidget(speY);
    offRow->addWidget(new QLabel(U("像素")));
    top->addLayout(offRow);

    auto* spread = new QGroupBox(U("扩散级别"));
    auto* sl = new QHBoxLayout(spread);
    // The id is the spread level, and 2 * id + 1 passes are drawn from it: levels 0 to 4 give 1,
    // 3, 5, 7 and 9.
    RadioGroup2 = new QButtonGroup(this);
    const char* levels[] = {"无", "1", "2", "3", "4"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(U(levels[i]));
        RadioGroup2->addButton(b, i);
        sl->addWidget(b);
    }
    RadioGroup2->button(0)->setChecked(true);
    top->addWidget(spread);

    FaceLabel = new QLabel;
    FaceLabel->setWordWrap(true);
    top->addWidget(FaceLabel);

    auto* btnRow = new QHBoxLayout;
    btnSetFont = new QPushButton(U("字体设置"));
    BitBtn1 = new QPushButton(U("生成字库"));
    btnRow->addWidget(btnSetFont);
    btnRow->addWidget(BitBtn1);
    top->addLayout(btnRow);

    auto* status = new QHBoxLayout;
    StatusPanel0 = new QLabel;
    StatusPanel0->setMinimumWidth(100);
    // A long status (the glyphs a generation cut) is clipped here instead of widening the window; its
    // whole text is the tooltip, and the line below the status bar repeats it.
    StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusPanel1 = new QLabel;
    StatusPanel1->setMinimumWidth(50);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The bar shows only while a file is being generated, to the right of the status text; the rest of
    // the time the text has the whole line.
    ProgressBar1->hide();
    status->addWidget(StatusPanel0, 1);
    status->addWidget(StatusPanel1);
    status->addWidget(ProgressBar1, 1);
    top->addLayout(status);
    OutputLabel = new QLabel;
    OutputLabel->setWordWrap(true);
    OutputLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(OutputLabel);

    // The dialog's initial font and effect.
    dialog_font_.face = "文鼎粗圆简";
    dialog_font_.charset = kCharsetGb2312;
    dialog_font_.weight = kWeightBold;
    // Holds only until FormCreate, where ApplyFittingPlacement overwrites it.
    dialog_font_.height = -37;
    dialog_effect_.SetBlur(10);
    dialog_effect_.Shadow().SetBlur(20);
    dialog_effect_.Shadow().SetColor(kBlack);

    // idClicked comes from user clicks alone, but valueChanged also fires when the program calls
    // setValue. That is why the spin box handlers check placing_ and the radio handlers don't.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    connect(RadioGroup2, &QButtonGroup::idClicked, this, [this](int) { RadioGroup2Click(); });
    connect(speFontSize, &QSpinBox::valueChanged, this, [this](int) { speFontSizeChange(); });
    connect(speX, &QSpinBox::valueChanged, this, [this](int) { speXChange(); });
    connect(speY, &QSpinBox::valueChanged, this, [this](int) { speXChange(); });
    connect(btnSetFont, &QPushButton::clicked, this, [this] { btnSetFontClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // Has to come last: it reads the radio groups, sets the spin boxes and labels, and uses the
    // initial font and effect.
    FormCreate();
}

TForm1::~TForm1() = default;

// checkedId is -1 when no button is checked; entry 2, the one checked at the start, stands in
// then.
int TForm1::Cell() const {
    const int item = RadioGroup1->checkedId();
    return kFontFiles[item >= 0 && item < 4 ? item : 2].cell;
}

void TForm1::FormCreate() {
    image_.SetSize(38, 38);
    // The renderer is given the address of image_'s canvas. Later size changes go through SetSize
    // on the same image_, so that address stays valid; image_ must not be replaced by another
    // object while renderer_ lives.
    renderer_ = std::make_unique<TAAFontEx>(&image_.GetCanvas(), backend_);
    renderer_->SetEffect(dialog_effect_);
    renderer_->SetQuality(aqHigh);
    const int c = Cell();
    image_.SetSize(c, c);
    Image1->setFixedSize(c, c);
    // The font, like the effect and quality, must be on the renderer before the placement is
    // looked for, since FittingPlacement works with this renderer.
    renderer_->GetCanvas()->font = dialog_font_;
    ApplyFittingPlacement(true);
    ShowFace();
    Preview();
}

// Sets the height that fits the chosen file and, if offsets is true, the fitting offsets as well;
// with false the user's own offsets stay.
void TForm1::ApplyFittingPlacement(bool offsets) {
    const int item = RadioGroup1->checkedId();
    const Placement p =
        FittingPlacement(*renderer_, item >= 0 && item < 4 ? item : 2, BuiltFullList(), BuiltHalfList());
    // Each setValue below that changes a value runs its handler at once. With placing_ set, the
    // handlers still redraw but don't record the change as the user's choice.
    placing_ = true;
    // Written directly as well as through the spin box, because setValue emits nothing when the
    // box already shows that value and the handler would not run.
    renderer_->GetCanvas()->font.height = p.height;
    dialog_font_.height = p.height;
    speFontSize->setValue(p.height);
    if (offsets) {
        speX->setValue(p.dx);
        speY->setValue(p.dy);
        offsets_set_ = false;
    }
    placing_ = false;
    // The height counts as fitted again, so the next font change may refit it.
    height_set_ = false;
}

// Names the face really drawn, and the wanted one too when it is replaced. Case is ignored, so a
// name that differs only in its capitals isn't reported as a replacement.
void TForm1::ShowFace() {
    const QString wanted = QString::fromStdString(dialog_font_.face);
    const QString used = QString::fromStdString(backend_->FaceInUse(dialog_font_));
    if (used.isEmpty())
        FaceLabel->setText(U("字体：%1（未安装，没有可代替的字体）").arg(wanted));
    else if (used.compare(wanted, Qt::CaseInsensitive) == 0)
        FaceLabel->setText(U("字体：%1").arg(used));
    else
        FaceLabel->setText(U("字体：%1（代替未安装的 %2）").arg(used, wanted));
}

void TForm1::Preview() {
    DrawPreviewText(*renderer_, PreviewText(), 2 * std::max(0, RadioGroup2->checkedId()) + 1, speX->value(),
                    speY->value());
    ShowImage();
}

void TForm1::ShowImage() {
    // Copied row by row because QImage pads its lines to four bytes: 10 pixels take 30 bytes but a
    // line has 32. The outer bytes are swapped, as image_ holds B, G, R and this format R, G, B.
    QImage img(image_.Width(), image_.Height(), QImage::Format_RGB888);
    for (int y = 0; y < image_.Height(); ++y) {
        const uint8_t* s = image_.Row(y);
        uchar* d = img.scanLine(y);
        for (int x = 0; x < image_.Width(); ++x) {
            d[x * 3] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3];
        }
    }
    Image1->setPixmap(QPixmap::fromImage(img));
    Image1->repaint();
}

// Works on copies of the font and effect, so a cancelled dialog changes nothing. dialog_runner,
// when set, takes the dialog's place.
void TForm1::btnSetFontClick() {
    LogFont font = dialog_font_;
    TAAEffect effect;
    effect.Assign(dialog_effect_);
    bool ok;
    if (dialog_runner) {
        ok = dialog_runner(font, effect);
    } else {
        FontEffectDialog dlg(dialog_font_, dialog_effect_, this);
        ok = dlg.exec() == QDialog::Accepted;
        if (ok) {
            font = dlg.Font();
            dlg.GetEffect(effect);
        }
    }
    if (!ok) return;
    // A height the dialog leaves as it was is still the fitting one, found again for the new face and
    // effect; one the maker gives there is the maker's.
    const bool heightKept = font.height == dialog_font_.height;
    dialog_font_ = font;
    dialog_effect_.Assign(effect);
    image_.GetCanvas().FillRect(image_.GetCanvas().ClipRect());
    // The renderer gets the new effect and font before the branch below, as a refit has to measure
    // these and not the old ones.
    renderer_->SetEffect(dialog_effect_);
    renderer_->GetCanvas()->font = dialog_font_;
    if (heightKept && !height_set_) {
        ApplyFittingPlacement(!offsets_set_);
    } else {
        // The dialog's height was changed, or the user had set one earlier: it is kept as it is
        // and no refit is made.
        speFontSize->setValue(std::abs(dialog_font_.height));
        height_set_ = true;
    }
    ShowFace();
    Preview();
}

// Unlike the offsets, the height is refitted even if the user had set it, because another file can
// have another cell size.
void TForm1::RadioGroup1Click() {
    const int c = Cell();
    image_.SetSize(c, c);
    Image1->setFixedSize(c, c);
    // The new file's fitting height; the offsets too, unless the maker has set them.
    ApplyFittingPlacement(!offsets_set_);
    ShowImage();
}

void TForm1::speFontSizeChange() {
    // The spin boxes exist before the renderer; until FormCreate has made it there is nothing to
    // draw with.
    if (!renderer_) return;
    if (!placing_) height_set_ = true;
    // The height is kept in two places: the renderer draws with one, and dialog_font_ opens the
    // font dialog and is compared with its result to see whether the height was changed.
    renderer_->GetCanvas()->font.height = speFontSize->value();
    dialog_font_.height = speFontSize->value();
    Preview();
}

void TForm1::speXChange() {
    if (!renderer_) return;
    if (!placing_) offsets_set_ = true;
    Preview();
}

void TForm1::RadioGroup2Click() {
    Preview();
}

void TForm1::Message(const QString& text) {
    if (message_sink)
        message_sink(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

// Generates the file on the window's own thread, with the window disabled and its hooks keeping
// the display alive.
void TForm1::BitBtn1Click() {
    if (busy_) return;
    busy_ = true;
    setEnabled(false);
    // Starts at -1 so that a first report of 0 percent counts as a change.
    int shown = -1;
    GenerateHooks hooks;
    hooks.status = [this](const std::string& s) {
        StatusPanel0->setText(QString::fromStdString(s));
        StatusPanel0->setToolTip(StatusPanel0->text());
        StatusPanel0->repaint();
    };
    hooks.cancelled = [this] {
        // Polled here as well as by the timer, because timer events run only when the progress
        // hook processes events.
        PollQuitSignal();
        return quit_pending_;
    };
    hooks.progress = [this, &shown](int percent) {
        ProgressBar1->setValue(percent);
        // Repaints and handles events only when the percentage moves, so a long run isn't slowed
        // by every report. Clicks and keys are held back, but timers and painting go on. The hook
        // holds shown by reference and must not be called after this method returns.
        if (percent != shown) {
            shown = percent;
            repaint();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    hooks.write_cut = [this](const GenerateResult& cuts) { return AskWriteCut(cuts); };
    const int passes = 2 * std::max(0, RadioGroup2->checkedId()) + 1;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    GenerateResult r;
    // A std::exception is turned into a failed result, so the lines below still clear busy_ and
    // enable the window again.
    try {
        r = GenerateFontFile(RadioGroup1->checkedId(), folder_.toStdString(), *renderer_, passes,
                             speX->value(), speY->value(), hooks);
    } catch (const std::exception& e) {
        r.ok = false;
        r.message = e.what();
    }
    ProgressBar1->hide();
    busy_ = false;
    setEnabled(true);
    const int item = RadioGroup1->checkedId();
    const std::string cut = CutReport(r);
    // Three endings: written, with any cut glyphs listed; declined at the question, which needs no
    // warning; and failed, where the line is emptied and the message box tells why.
    if (r.ok && item >= 0 && item < 4) {
        QString text =
            U("已写入：%1").arg(QDir(folder_).absoluteFilePath(QString::fromLatin1(kFontFiles[item].file)));
        if (!cut.empty()) text += QStringLiteral("\n") + QString::fromStdString(cut);
        OutputLabel->setText(text);
    } else if (r.declined) {
        OutputLabel->setText(U("未写入：") + QString::fromStdString(cut));
    } else {
        OutputLabel->clear();
    }
    ShowImage();
    if (quit_pending_) {
        // Stopped for a quit signal: nothing to tell, the window closes.
        StatusPanel0->clear();
        // Works only now that busy_ is false; before that PollQuitSignal would return early and
        // closeEvent would refuse.
        PollQuitSignal();
        return;
    }
    if (!r.ok && !r.declined) Message(QString::fromStdString(r.message));
}

// Called in the middle of a generation, through the write_cut hook; true lets it write the file.
// busy_ stays set while the question is open, so the window can't be closed under it.
bool TForm1::AskWriteCut(const GenerateResult& cuts) {
    const QString report = QString::fromStdString(CutReport(cuts));
    if (cut_question) return cut_question(report);
    // The window is disabled while it generates; the question is a child of it and must take clicks.
    setEnabled(true);
    QMessageBox box(QMessageBox::Question, windowTitle(), report + U("\n\n仍然写入字库，还是返回修改设置？"),
                    QMessageBox::NoButton, this);
    QPushButton* write = box.addButton(U("仍然写入"), QMessageBox::AcceptRole);
    box.addButton(U("返回"), QMessageBox::RejectRole);
    box.exec();
    // The generation goes on after the answer, so the window is disabled again.
    setEnabled(false);
    // A quit signal closes the question as "back": nothing is written.
    return box.clickedButton() == write && !quit_pending_;
}

// Until this is called PollQuitSignal does nothing. A second call returns at once, so only one
// timer runs.
void TForm1::WatchQuitSignals() {
    if (watching_) return;
    watching_ = true;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { PollQuitSignal(); });
    timer->start(100);
}

void TForm1::PollQuitSignal() {
    if (!watching_) return;
    // Kept in a field because closing may have to wait for a later call, after a dialog or a
    // generation has ended.
    if (plat::TakeQuitSignal()) quit_pending_ = true;
    if (!quit_pending_) return;
    // A dialog runs a loop of its own (also the question a generation asks before it writes): it is
    // cancelled now, and the quit follows once it has returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (busy_) return; // a generation stops at its next glyph, then this comes back
    quit_pending_ = false;
    close();
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (busy_)
        e->ignore();
    else
        e->accept();
}

} // namespace glyphorn
