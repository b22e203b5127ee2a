/*
 * Drives the real Qt form with simulated clicks, keys and quit signals, and checks the widgets,
 * the controller behind them and the files on disk. The dialogs are replaced by a class that names
 * a fixed script and answers No, so nothing waits for a person. Saved files are loaded again
 * through SdtScript to compare lines and jump targets. Each test that shows a form makes its own
 * QApplication first, since widgets need one and Qt allows one at a time. One test instead starts
 * the program as a child process and ends it with a signal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>

#include "platform/system/env.h"
#include "platform/system/signals.h"

#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/platform/child_process.h"
#include "testkit/platform/tempdir.h"
#include "tools/scripteditor/codeconv.h"
#include "tools/scripteditor/fileio.h"
#include "tools/scripteditor/form.h"

namespace penlode {
namespace {

// How long a wait on the event loop may take on a loaded machine; each wait ends as soon as its condition
// holds.
constexpr int kPatienceMs = 120000;

class ScriptedDialogs : public FormDialogs {
  public:
    // The counter is optional and belongs to the caller; it must outlive the form that owns these
    // dialogs.
    explicit ScriptedDialogs(std::string script, int* questions = nullptr)
        : script_(std::move(script)), questions_(questions) {}
    std::string OpenFile(QWidget*, const QString&) override { return script_; }
    std::vector<std::string> OpenFiles(QWidget*) override { return {}; }
    std::string SaveFile(QWidget*, const QString&, const std::string&) override { return {}; }
    // No lets an open or a close go on without saving, so tests can reload over an edited script.
    // The counter tells whether the form asked at all.
    Answer Ask(QWidget*, const QString&, const QString&, bool) override {
        if (questions_) ++*questions_;
        return Answer::No;
    }
    void Message(QWidget*, const QString&, const QString&) override {}

  private:
    std::string script_;
    int* questions_;
};

class Quiet : public MessageSink {
    void Message(const std::string&, const std::string&) override {}
};

// The lines of a script file as the editor lists them.
std::vector<Line> LinesOf(const std::string& path) {
    // Declared before the script, which keeps a pointer to its sink.
    Quiet quiet;
    SdtScript script(quiet);
    // A failed load gives an empty list, so callers check the size before they index into it.
    if (script.LoadSdtFile(path) != LoadResult::Loaded) return {};
    return script.LoadedLines();
}

// Points XDG_RUNTIME_DIR at a test's folder while it lives, the old value back after: left pointing there, Qt
// makes the folder again when a later test asks for it.
class RuntimeDirAt {
  public:
    explicit RuntimeDirAt(const std::string& path) : saved_(plat::GetEnvironment("XDG_RUNTIME_DIR")) {
        plat::SetEnvironment("XDG_RUNTIME_DIR", path);
    }
    ~RuntimeDirAt() { plat::SetEnvironment("XDG_RUNTIME_DIR", saved_); }
    // A copy would put the old value back when it died, while the original still needs the test's
    // folder.
    RuntimeDirAt(const RuntimeDirAt&) = delete;
    RuntimeDirAt& operator=(const RuntimeDirAt&) = delete;

  private:
    // Empty when the variable was not set at all, which is not the same as set to an empty string.
    std::optional<std::string> saved_;
};

// One application for the tests of this file that drive a form.
class Form : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.Join("EV_0003.sdt");
        ASSERT_TRUE(WriteWholeFile(path, original));
        form.show();
        // Row positions and clicks need a window that has been laid out and shown, so nothing is
        // clicked before this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
        form.OpenCommandLine({QStringLiteral("Penlode"), QString::fromStdString(path)});
        ASSERT_TRUE(form.Controller().ScriptLoaded());
    }
    // The row's rectangle is in viewport coordinates, so the click goes to the viewport and not to
    // the list widget around it. The pane then gets the focus, as when a user goes on to type.
    void ClickLine(int row) {
        QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                          form.ListBox1->visualItemRect(form.ListBox1->item(row)).center());
        form.Memo1->setFocus();
    }

    // The order of these members matters. They are built from top to bottom, so the folder and the
    // variable are in place before the application starts and the counter exists before the form
    // takes its address. They are destroyed in reverse: the form before the application it needs,
    // the folder last.
    tk::TempDir dir{"penlode-form"};
    RuntimeDirAt runtime{dir.Path()};
    // QApplication keeps references to argc and argv, so they are members that live as long as it
    // does and not locals of SetUp.
    int argc = 1;
    // Thirteen characters and the closing zero.
    char name[14] = "penlode_tests";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    const std::vector<uint8_t> original = tk::SjisSampleScript();
    std::string path;
    int questions = 0;
    TForm1 form{std::make_unique<ScriptedDialogs>("", &questions)};
};

// Selected, converted, typed into, saved: the file holds the converted line with what was typed.
TEST_F(Form, TypingAfterAConversionEditsTheConvertedLine) {
    ClickLine(0);
    form.Encode->trigger();
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("こんにちは、世界。"));
    // Typed text goes in at the cursor, so it is moved to the end for the "!" to follow the
    // converted text.
    form.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.Memo1, "!");
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(form.StatusPanel[2]->text(), QStringLiteral("修改成功"));
    const std::vector<std::string> sjis = tk::SjisSampleLines();
    // Loaded by a separate SdtScript, so the lines come from the disk and not from the form's
    // memory.
    const std::vector<Line> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], JisToGbk(sjis[0]) + "!");
    // The conversion covers the whole script and not just the selected line, so the untouched
    // lines are saved converted as well.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(lines[i], JisToGbk(sjis[i])) << i;
}

// Only keys that type or delete text mark the script unsaved; Ctrl+O from the pane then asks nothing.
TEST_F(Form, OnlyKeysThatChangeThePaneMarkTheScriptUnsaved) {
    // Return is expected to mark the script too: it changes the pane's text, even though line
    // breaks are dropped when the pane is stored as a script line.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool unsaved;
    } cases[] = {
        {"Left", Qt::Key_Left, {}, false},
        {"Right", Qt::Key_Right, {}, false},
        {"Up", Qt::Key_Up, {}, false},
        {"Down", Qt::Key_Down, {}, false},
        {"Home", Qt::Key_Home, {}, false},
        {"End", Qt::Key_End, {}, false},
        {"Page Up", Qt::Key_PageUp, {}, false},
        {"Page Down", Qt::Key_PageDown, {}, false},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, false},
        {"Ctrl", Qt::Key_Control, Qt::ControlModifier, false},
        {"Alt", Qt::Key_Alt, Qt::AltModifier, false},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, false},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
        {"a letter", Qt::Key_A, {}, true},
        {"Backspace", Qt::Key_Backspace, {}, true},
        {"Delete", Qt::Key_Delete, {}, true},
        {"Return", Qt::Key_Return, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the script afresh to clear the flag that the case before may have set; the No from
        // the dialogs drops that change.
        form.OpenCommandLine({QStringLiteral("Penlode"), QString::fromStdString(path)});
        ClickLine(3);
        QTextCursor cursor = form.Memo1->textCursor();
        // Inside the text, so that Backspace and Delete both have a character to remove. At
        // position 0 Backspace would change nothing and its case would fail.
        cursor.setPosition(3);
        form.Memo1->setTextCursor(cursor);
        // Selecting a line and moving the cursor must not set the flag themselves, or the key's
        // own effect could not be seen.
        ASSERT_FALSE(form.Controller().Unsaved());
        QTest::keyClick(form.Memo1, c.key, c.modifiers);
        EXPECT_EQ(form.Controller().Unsaved(), c.unsaved);
    }
    form.OpenCommandLine({QStringLiteral("Penlode"), QString::fromStdString(path)});
    ClickLine(3);
    // The reloads above have raised questions of their own, so counting starts again here.
    questions = 0;
    // The dialog returns an empty name, so no script is opened; what counts is that no question
    // comes first.
    QTest::keyClick(form.Memo1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(questions, 0);
}

// A quit signal closes the window without a question; the typed change is kept beside the script, which
// stays as it was. An open dialog is cancelled first.
TEST_F(Form, AQuitSignalKeepsUnsavedChangesAndAsksNothing) {
    form.WatchQuitSignals();
    ClickLine(1);
    // With the whole text selected, the first typed letter replaces it and the line ends up as
    // "yes" alone.
    form.Memo1->selectAll();
    QTest::keyClicks(form.Memo1, "yes");
    ASSERT_TRUE(form.Controller().Unsaved());
    QDialog dialog(&form);
    // Fires once exec() below runs its event loop, so the signal arrives while the dialog is open.
    // If the dialog were not cancelled, exec() would not return.
    QTimer::singleShot(0, [] { plat::NoteQuitSignalForTest(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The window closes from the event loop after the dialog has ended, so it is waited for and
    // not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, kPatienceMs));
    EXPECT_EQ(questions, 0);
    std::vector<uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(path, now));
    EXPECT_EQ(now, original);
    // The kept file is a whole script in the normal format, so the usual loader reads it. The
    // unedited lines in it are still Shift-JIS, since nothing was converted.
    const std::vector<Line> kept = LinesOf(EditorController::UnsavedName(path));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[1], "yes");
    EXPECT_EQ(kept[0], tk::SjisSampleLines()[0]);
}

// When the change can't be kept, the quit waits for the user: closing asks the save question.
TEST_F(Form, AQuitSignalWhoseChangesCannotBeKeptAsksTheUser) {
    form.WatchQuitSignals();
    ASSERT_EQ(::mkdir(EditorController::UnsavedName(path).c_str(), 0700), 0); // no file can take its name
    ClickLine(1);
    QTest::keyClicks(form.Memo1, "x");
    ASSERT_TRUE(form.Controller().Unsaved());
    plat::NoteQuitSignalForTest();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, kPatienceMs)); // the answer is No
    // Exactly one: the signal itself asks nothing, and the close that follows the failed keeping
    // asks once.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(form.StatusPanel[2]->text(), QStringLiteral("未能保留修改"));
}

// The program itself ends its run normally on SIGTERM and SIGINT.
TEST(PenlodeProgram, EndsNormallyOnAQuitSignal) {
    tk::TempDir dir("penlode-program");
    const std::string path = dir.Join("EV_0004.sdt");
    ASSERT_TRUE(WriteWholeFile(path, tk::SjisSampleScript()));
    // A new run of the program for each signal, both with the same unedited script open.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // An empty string means that the child ended normally.
        EXPECT_EQ(tk::EndsNormallyOnSignal(PENLODE_PROGRAM, {"Penlode", path}, sig, kPatienceMs), "");
    }
    struct stat st;
    EXPECT_NE(::stat(EditorController::UnsavedName(path).c_str(), &st), 0); // nothing was unsaved
}

TEST(FormSmoke, OpenConvertEditAndSave) {
    tk::TempDir dir("penlode-form");
    RuntimeDirAt runtime(dir.Path());
    int argc = 1;
    char name[] = "penlode_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::string path = dir.Join("EV_0001.sdt");
    const std::vector<uint8_t> original = tk::SjisSampleScript();
    ASSERT_TRUE(WriteWholeFile(path, original));

    // Made after the application, so it is also destroyed before it when the test ends.
    TForm1 form(std::make_unique<ScriptedDialogs>(path));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    EXPECT_FALSE(form.FileSave->isEnabled());

    // Ctrl+O goes through the replaced dialog, which returns the sample's path.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(form.ListBox1->count(), 5);
    EXPECT_TRUE(form.FileSave->isEnabled());
    form.Encode->trigger();
    EXPECT_FALSE(form.Encode->isEnabled());
    EXPECT_EQ(form.ListBox1->item(0)->text(), QStringLiteral("こんにちは、世界。"));

    QListWidgetItem* first = form.ListBox1->item(0);
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(first).center());
    EXPECT_EQ(form.StatusPanel[1]->text(), QStringLiteral("Line:0"));
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("こんにちは、世界。"));
    form.Memo1->setFocus();
    // The first character typed then replaces the old line, and the others follow it.
    form.Memo1->selectAll();
    // Typed characters beyond ASCII arrive as key events carrying their text.
    for (QChar ch : QStringLiteral("你好啊朋友们")) {
        // The key code says nothing about the character; the pane inserts the text that the event
        // carries.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(form.Memo1, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(form.Memo1, &release);
    }
    EXPECT_TRUE(form.Controller().Unsaved());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form.StatusPanel[2]->text(), QStringLiteral("修改成功"));
    EXPECT_FALSE(form.Controller().Unsaved());

    std::vector<uint8_t> saved, bak;
    ASSERT_TRUE(ReadWholeFile(path, saved));
    ASSERT_TRUE(ReadWholeFile(path + ".bak", bak));
    // The copy holds the file as it was before this save, which is the first one, so it equals the
    // original.
    EXPECT_EQ(bak, original);
    // The header keeps the size of the whole file at offset 4, and a rebuild with other text
    // lengths must update it.
    EXPECT_EQ(tk::GetI32(saved, 4), static_cast<int32_t>(saved.size()));

    // Reload what was written and compare its lines and its jump with the original.
    class Quiet : public MessageSink {
        void Message(const std::string&, const std::string&) override {}
    } quiet;
    SdtScript before(quiet), after(quiet);
    ASSERT_EQ(before.LoadSdtBytes(path, original), LoadResult::Loaded);
    ASSERT_EQ(after.LoadSdtBytes(path, saved), LoadResult::Loaded);
    const std::vector<std::string> sjis = tk::SjisSampleLines();
    const std::vector<Line>& lines = after.LoadedLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], Utf8ToGbk("你好啊朋友们"));
    EXPECT_EQ(lines[1], JisToGbk(sjis[1]));
    EXPECT_EQ(lines[2], JisToGbk(sjis[2]));
    EXPECT_EQ(lines[3], JisToGbk(sjis[3]));
    EXPECT_EQ(lines[4], JisToGbk(sjis[4])); // SetMessage: written too, as it was converted
    const std::vector<SdtRecord>& recs = after.Records();
    // The length is one byte, two bytes into the record, and must give the converted line's size.
    EXPECT_EQ(after.Code()[recs[2].loadedPos + 2], lines[1].size()); // SetSelectMes length byte
    // The Goto behind line 0 still lands on the AddMessage2, which has moved.
    const int32_t oldTarget = tk::GetI32(before.Code(), before.Records()[1].loadedPos + 2);
    // The target field lies two bytes into the Goto's record and counts from the start of the
    // code, as loadedPos does, so the two compare directly.
    const int32_t newTarget = tk::GetI32(after.Code(), recs[1].loadedPos + 2);
    EXPECT_EQ(newTarget, recs[4].loadedPos);
    EXPECT_EQ(newTarget - oldTarget, static_cast<int32_t>(lines[0].size() - sjis[0].size()));
    // With no shift, a target that was never rewritten would pass the checks above.
    EXPECT_NE(newTarget, oldTarget);
}

TEST(FormSmoke, TheCommandLineFileOpensAndTheCaptionMarksUnsavedChanges) {
    tk::TempDir dir("penlode-args");
    RuntimeDirAt runtime(dir.Path());
    int argc = 1;
    char name[] = "penlode_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::string path = dir.Join("EV_0002.sdt");
    ASSERT_TRUE(WriteWholeFile(path, tk::SjisSampleScript()));

    TForm1 form(std::make_unique<ScriptedDialogs>(""));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    form.OpenCommandLine({QStringLiteral("Penlode"), QString::fromStdString(path)});
    ASSERT_TRUE(form.Controller().ScriptLoaded());
    EXPECT_EQ(form.ListBox1->count(), 5);
    // Opening a script is not a change, so the caption has no mark yet.
    EXPECT_EQ(form.windowTitle(), TForm1::BaseCaption());

    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {},
                      form.ListBox1->visualItemRect(form.ListBox1->item(0)).center());
    form.Memo1->setFocus();
    // One typed character is enough to set the flag, and the caption must follow at once, with no
    // save or new selection between.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("好"));
    QApplication::sendEvent(form.Memo1, &press);
    ASSERT_TRUE(form.Controller().Unsaved());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("* ") + TForm1::BaseCaption());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form.StatusPanel[2]->text(), QStringLiteral("修改成功"));
    EXPECT_EQ(form.windowTitle(), TForm1::BaseCaption());

    // No file named: the form stays empty.
    TForm1 empty(std::make_unique<ScriptedDialogs>(""));
    // The list starts with the program's own name, which must not be taken for a script.
    empty.OpenCommandLine({QStringLiteral("Penlode")});
    EXPECT_FALSE(empty.Controller().ScriptLoaded());
}

} // namespace
} // namespace penlode
