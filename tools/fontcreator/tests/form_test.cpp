#include "engine/script/text/glyphmap.h"
#include "platform/codepage/codepage.h"
#include "platform/system/signals.h"
#include "tools/fontcreator/form/fontdialog.h"
#include "tools/fontcreator/form/mainform.h"
#include "testkit/platform/child_process.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace glyphorn {
namespace {

namespace fs = std::filesystem;

// How long a wait on the event loop may take on a loaded machine; each wait ends as soon as its condition
// holds.
constexpr int kPatienceMs = 120000;

// The offscreen screen is a laptop's, 1366 x 768.
QApplication& App() {
    static QApplication* app = [] {
        const fs::path config =
            fs::temp_directory_path() / ("glyphorn_screen_" + std::to_string(::getpid()) + ".json");
        std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,)"
                              << R"( "height": 768, "logicalDpi": 96}]})";
        static std::string platform = "offscreen:configfile=" + config.string();
        static int argc = 3;
        static char name[] = "glyphorn_tests", option[] = "-platform";
        static char* argv[] = {name, option, platform.data(), nullptr};
        auto* made = new QApplication(argc, argv);
        fs::remove(config);
        return made;
    }();
    return *app;
}

std::string Gbk(const char* utf8) {
    return plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
}

class FormSmoke : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        dir = fs::temp_directory_path() / ("glyphorn_form_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

bool Blank(const Bitmap24& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != kWhite) return false;
    return true;
}

TEST_F(FormSmoke, StartsPreviewsAndGenerates) {
    TForm1 form(QString::fromStdString(dir.string()));
    EXPECT_EQ(form.RadioGroup1->checkedId(), 2);
    EXPECT_EQ(form.PreviewBitmap().Width(), 34);
    EXPECT_EQ(form.PreviewBitmap().Height(), 34);
    EXPECT_LE(form.speFontSize->value(), 34);
    EXPECT_FALSE(Blank(form.PreviewBitmap()));

    form.RadioGroup1->button(1)->click();
    EXPECT_EQ(form.PreviewBitmap().Width(), 18);
    EXPECT_LE(form.speFontSize->value(), 16);

    // The maker sets 18 pixels, then a face with an em height of 18 in the dialog. The spin already holds
    // 18, so its handler does not run: the fonts keep the dialog's em height.
    form.speFontSize->setValue(18);
    form.dialog_runner = [](LogFont& f, TAAEffect&) {
        f.face = "WenQuanYi Micro Hei";
        f.height = -18;
        return true;
    };
    form.btnSetFont->click();
    EXPECT_EQ(form.Renderer().GetCanvas()->font.height, -18);

    const std::vector<std::string> full = {Gbk("测"), "", Gbk("字")};
    {
        std::ofstream a(dir / kFullList, std::ios::binary), b(dir / kHalfList, std::ios::binary);
        for (const auto& e : full) a << e << "\n";
        b << "A\n \n";
    }
    QString message, asked;
    form.message_sink = [&](const QString& m) { message = m; };
    form.cut_question = [&](const QString& report) {
        asked = report;
        return true;
    };
    form.BitBtn1->click();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    // Done; at this size the blurred glyphs reach past the cell: the window asked first, then wrote the file
    // and says which it cut.
    const QString status = form.StatusPanel0->text();
    EXPECT_TRUE(status.startsWith(QString::fromUtf8("完成，"))) << status.toStdString();
    EXPECT_EQ(status.mid(3), asked);
    EXPECT_TRUE(form.OutputLabel->text().contains(asked)) << form.OutputLabel->text().toStdString();
    EXPECT_EQ(form.StatusPanel0->toolTip(), status);
    // The progress bar shows only while a file is made: the status text has the whole line again.
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    std::ifstream in(dir / "font16.fk0", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    ASSERT_EQ(data.size(), 4u + 3 * 162 + 2 * 90);
    EXPECT_EQ(data.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_NE(data.substr(4, 162), std::string(162, '\0'));
    EXPECT_EQ(data.substr(4 + 162, 162), std::string(162, '\0'));
    EXPECT_EQ(form.Renderer().GetCanvas(), &const_cast<Bitmap24&>(form.PreviewBitmap()).GetCanvas());
    // The form says where the file went.
    EXPECT_TRUE(form.OutputLabel->text().contains(QString::fromStdString((dir / "font16.fk0").string())))
        << form.OutputLabel->text().toStdString();
}

// With the window's own settings, on the face that draws for the default one (and on another chosen in the
// dialog with its height left alone), every glyph of the lists the build writes lies whole in its cell of
// each of the four files; an outline file's glyphs are its plain file's, moved into the larger cell's middle.
TEST_F(FormSmoke, TheDefaultsCutNoGlyphOfTheBuiltLists) {
    fs::copy_file(fs::path(GLYPHORN_LIST_DIR) / kFullList, dir / kFullList);
    fs::copy_file(fs::path(GLYPHORN_LIST_DIR) / kHalfList, dir / kHalfList);
    TForm1 form(QString::fromStdString(dir.string()));
    QString message, asked;
    form.message_sink = [&](const QString& m) { message = m; };
    form.cut_question = [&](const QString& report) {
        asked = report;
        return false;
    };
    auto generate = [&](int item) {
        SCOPED_TRACE(kFontFiles[item].file);
        message.clear();
        asked.clear();
        form.BitBtn1->click();
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
        EXPECT_EQ(form.StatusPanel0->text(), QString::fromUtf8("完成"));
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(dir / kFontFiles[item].file)),
                  FNT_FileSize(kFontFiles[item].glyph_size, kFontFiles[item].outline));
    };
    Placement shown[4];
    for (int item : {2, 3, 0, 1}) {
        if (item != 2) form.RadioGroup1->button(item)->click();
        shown[item] = {form.speFontSize->value(), form.speX->value(), form.speY->value()};
        EXPECT_EQ(form.Renderer().GetCanvas()->font.height, shown[item].height);
        // Not a token size: the letters keep at least half the glyph size.
        EXPECT_GE(2 * shown[item].height, kFontFiles[item].glyph_size) << kFontFiles[item].file;
        generate(item);
    }
    for (int item : {1, 3})
        EXPECT_EQ(shown[item],
                  (Placement{shown[item - 1].height, shown[item - 1].dx + kFontFiles[item].outline,
                             shown[item - 1].dy + kFontFiles[item].outline}))
            << kFontFiles[item].file;

    // The demo's face, chosen in the dialog with the height it shows: the settings fit that face.
    form.RadioGroup1->button(2)->click();
    form.dialog_runner = [](LogFont& f, TAAEffect&) {
        f.face = "WenQuanYi Micro Hei Mono";
        return true;
    };
    form.btnSetFont->click();
    generate(2);
}

// Height and offsets the maker sets stay: the glyphs are drawn where the offsets put them, cut at the cell,
// as on a canvas of the cell's size. Before such a file is written the window names what it would cut;
// going back writes nothing.
TEST_F(FormSmoke, TheMakersPlacementStaysAndACutIsAskedAboutFirst) {
    SyntheticBackend backend;
    const std::string glyph = Gbk("测");
    {
        std::ofstream a(dir / kFullList, std::ios::binary), b(dir / kHalfList, std::ios::binary),
            old(dir / "font34.fd0", std::ios::binary);
        a << glyph << "\n" << Gbk("字") << "\n";
        b << "A\n";
        old << "old";
    }
    TForm1 form(QString::fromStdString(dir.string()), &backend);
    form.show();
    form.speFontSize->setValue(30);
    form.speX->setValue(6);
    form.speY->setValue(-9);
    // A face and effect confirmed in the dialog leave them as they are.
    form.dialog_runner = [](LogFont& f, TAAEffect& e) {
        f.face = "Synthetic";
        e.SetBlur(40);
        return true;
    };
    form.btnSetFont->click();
    EXPECT_EQ(form.speFontSize->value(), 30);
    EXPECT_EQ(form.speX->value(), 6);
    EXPECT_EQ(form.speY->value(), -9);

    QString message, asked;
    bool write = false, barBeside = false;
    form.message_sink = [&](const QString& m) { message = m; };
    form.cut_question = [&](const QString& report) {
        asked = report;
        // While a file is made the bar stands beside the status text, never over it.
        barBeside = form.ProgressBar1->isVisible() &&
                    !form.ProgressBar1->geometry().intersects(form.StatusPanel0->geometry());
        return write;
    };
    const QString report = QString::fromUtf8("3个字形在格子边缘被截去：“测”“字”“A”");
    form.BitBtn1->click();
    EXPECT_EQ(asked, report);
    EXPECT_TRUE(barBeside);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(form.StatusPanel0->text(), QString::fromUtf8("未写入，") + report);
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    std::ifstream kept(dir / "font34.fd0", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    write = true;
    asked.clear();
    form.BitBtn1->click();
    EXPECT_EQ(asked, report);
    EXPECT_EQ(form.StatusPanel0->text(), QString::fromUtf8("完成，") + report);
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    std::ifstream in(dir / "font34.fd0", std::ios::binary);
    const std::string data(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(data.size(), 2u * 34 * 17 + 34 * 9);
    // The first glyph as drawn at (6, -9) at 30 pixels on a canvas of the cell's size.
    Bitmap24 cell(34, 34);
    cell.GetCanvas().font = form.Renderer().GetCanvas()->font;
    EXPECT_EQ(cell.GetCanvas().font.height, 30);
    TAAFontEx direct(&cell.GetCanvas(), &backend);
    direct.SetEffect(form.Renderer().Effect());
    direct.SetQuality(aqHigh);
    DrawPreviewText(direct, glyph, 1, 6, -9);
    std::string want(34 * 17, '\0');
    for (int y = 0; y < 34; ++y) PackRow(cell, y, 17, 34, reinterpret_cast<uint8_t*>(want.data()) + y * 17);
    EXPECT_NE(want, std::string(34 * 17, '\0'));
    EXPECT_EQ(data.substr(0, want.size()), want);
}

// The font dialog fits a laptop's screen: its OK and Cancel buttons lie on it.
TEST_F(FormSmoke, TheFontDialogFitsALaptopScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1366, 768));
    TForm1 form(QString::fromStdString(dir.string()));
    form.show();
    FontEffectDialog dialog(form.DialogFont(), form.Renderer().Effect(), &form);
    dialog.show();
    QApplication::processEvents();
    const auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        const QPushButton* b = box->button(which);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(screen.contains(at))
            << b->text().toStdString() << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
            << at.height() << ", the dialog " << dialog.width() << "x" << dialog.height();
    }
}

TEST_F(FormSmoke, CaptionsFitAndAMissingFaceNamesItsStandIn) {
    TForm1 form(QString::fromStdString(dir.string()));
    form.show();
    QApplication::processEvents();
    // The default face is not installed here: the form names the face drawing in its place.
    EXPECT_EQ(form.DialogFont().face, "文鼎粗圆简");
    const QString face = form.FaceLabel->text();
    EXPECT_TRUE(face.contains(QString::fromUtf8("文鼎粗圆简"))) << face.toStdString();
    EXPECT_TRUE(face.contains(QString::fromUtf8("代替"))) << face.toStdString();
    // Every caption gets at least the room its text needs.
    for (QAbstractButton* b : form.RadioGroup1->buttons()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
    }
    for (QLabel* l : form.findChildren<QLabel*>()) {
        if (l->wordWrap() || l->text().isEmpty()) continue;
        EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->text().toStdString();
        EXPECT_GE(l->height(), l->minimumSizeHint().height()) << l->text().toStdString();
    }
}

TEST_F(FormSmoke, DialogHeightGoesThroughTheSpin) {
    TForm1 form(QString::fromStdString(dir.string()));
    form.dialog_runner = [](LogFont& f, TAAEffect&) {
        f.height = -37;
        return true;
    };
    form.btnSetFont->click();
    EXPECT_EQ(form.speFontSize->value(), 37);
    EXPECT_EQ(form.Renderer().GetCanvas()->font.height, 37);
    EXPECT_EQ(form.DialogFont().height, 37);
}

TEST_F(FormSmoke, MissingListShowsAMessage) {
    TForm1 form(QString::fromStdString(dir.string()));
    QString message;
    form.message_sink = [&](const QString& m) { message = m; };
    form.BitBtn1->click();
    EXPECT_TRUE(message.contains("gbk.tbl")) << message.toStdString();
    EXPECT_FALSE(fs::exists(dir / "font34.fd0"));
}

// A quit signal during a generation stops it at the next glyph: nothing is written, nothing is asked, and
// the window closes.
TEST_F(FormSmoke, AQuitSignalStopsAGenerationAndCloses) {
    {
        std::ofstream a(dir / kFullList, std::ios::binary), b(dir / kHalfList, std::ios::binary),
            old(dir / "font34.fd0", std::ios::binary);
        a << Gbk("测") << "\n" << Gbk("字") << "\n";
        b << "A\n";
        old << "old";
    }
    TForm1 form(QString::fromStdString(dir.string()));
    QString message;
    form.message_sink = [&](const QString& m) { message = m; };
    form.show();
    form.WatchQuitSignals();
    plat::NoteQuitSignalForTest();
    form.BitBtn1Click();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_FALSE(form.isVisible());
    std::ifstream in(dir / "font34.fd0", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "old");
}

// An open dialog is cancelled first; the window closes once it has returned.
TEST_F(FormSmoke, AQuitSignalCancelsAnOpenDialogAndCloses) {
    TForm1 form(QString::fromStdString(dir.string()));
    form.show();
    form.WatchQuitSignals();
    QDialog dialog(&form);
    QTimer::singleShot(0, [] { plat::NoteQuitSignalForTest(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, kPatienceMs));
}

// A quit signal while the window asks whether to write a file with cut glyphs answers "back": nothing is
// written, and the window closes.
TEST_F(FormSmoke, AQuitSignalAnswersTheCutQuestionWithBackAndCloses) {
    SyntheticBackend backend;
    {
        std::ofstream a(dir / kFullList, std::ios::binary), b(dir / kHalfList, std::ios::binary),
            old(dir / "font34.fd0", std::ios::binary);
        a << Gbk("测") << "\n";
        b << "A\n";
        old << "old";
    }
    TForm1 form(QString::fromStdString(dir.string()), &backend);
    QString message;
    form.message_sink = [&](const QString& m) { message = m; };
    form.show();
    form.WatchQuitSignals();
    form.speY->setValue(-9);
    bool asked = false;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
        asked = true;
        signal.stop();
        plat::NoteQuitSignalForTest();
    });
    signal.start(20);
    form.BitBtn1Click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, kPatienceMs));
    std::ifstream in(dir / "font34.fd0", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

// The program itself ends its run normally on SIGTERM and SIGINT.
TEST(GlyphornProgram, EndsNormallyOnAQuitSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EXPECT_EQ(tk::EndsNormallyOnSignal(GLYPHORN_PROGRAM, {"Glyphorn"}, sig, kPatienceMs), "");
    }
}

} // namespace
} // namespace glyphorn
