/*
 * Runs the editor controller without a window: a fake UI hands out queued dialog answers and
 * records what the controller shows, while real script files in a temporary folder are opened,
 * edited, converted, saved and exported. An answer has to be queued before the call that raises
 * its dialog. Results are checked in three places: the panels, lists and messages kept by the
 * fake, the controller's lines and unsaved flag, and the bytes on disk. The shared fixture serves
 * most tests; those that cross many cases with saves build a fresh UI and controller for each
 * case.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/platform/tempdir.h"
#include "tools/scripteditor/codeconv.h"
#include "tools/scripteditor/controller.h"
#include "tools/scripteditor/fileio.h"

namespace penlode {
namespace {

using tk::SdtBuilder;

// Answers the dialogs from queues and records what the form would show.
class ScriptedUi : public EditorUi {
  public:
    // Taken from the front, one entry per dialog. An entry that no dialog asks for stays queued
    // and answers a later one, so a test that loops must queue values that also fit the next
    // round.
    std::deque<std::string> scripts, references, exportNames;
    std::deque<std::vector<std::string>> scriptSets;
    std::deque<Answer> answers;
    std::vector<std::string> questions, messages;
    std::vector<std::string> list, refList;
    // Panel 0 names the script file, 1 the selected line, 2 the outcome of the last save and 3 the
    // code page.
    std::string memo, status[4];
    // Save starts as enabled here, the opposite of what start-up must leave, so finding it
    // disabled proves that the controller set it.
    bool saveEnabled = true, encodeEnabled = false;

    // An empty queue gives T{}: an empty name or list, as from a dialog closed without a choice.
    // Ask tests for an empty queue itself, since T{} of an enum is whichever enumerator has the
    // value zero.
    template <class T> static T Pop(std::deque<T>& q) {
        if (q.empty()) return T{};
        T v = q.front();
        q.pop_front();
        return v;
    }
    std::string ChooseScript() override { return Pop(scripts); }
    std::string ChooseReference() override { return Pop(references); }
    std::vector<std::string> ChooseScripts() override { return Pop(scriptSets); }
    // Keeps the proposed name apart from the one then chosen, so a test can check the proposal and
    // still write somewhere else.
    std::string ChooseExportName(const std::string& s) override {
        suggested = s;
        return Pop(exportNames);
    }
    Answer Ask(const std::string& text, const std::string&, bool) override {
        questions.push_back(text);
        return answers.empty() ? Answer::Cancel : Pop(answers);
    }
    void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
    void SetScriptLines(const std::vector<std::string>& l) override { list = l; }
    // at() throws for a row outside the list, so an update sent to a wrong line fails the test
    // instead of writing past the end.
    void SetScriptLine(int i, const std::string& l) override { list.at(i) = l; }
    void SelectScriptLine(int) override {}
    void SetReferenceLines(const std::vector<std::string>& l) override { refList = l; }
    void SetMemoText(const std::string& t) override { memo = t; }
    std::string MemoText() const override { return memo; }
    void SetStatus(int p, const std::string& t) override { status[p] = t; }
    void SetSaveEnabled(bool on) override { saveEnabled = on; }
    void SetEncodeEnabled(bool on) override { encodeEnabled = on; }
    std::string suggested;
};

class Editor : public ::testing::Test {
  protected:
    void SetUp() override { ctl_.FormCreate(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string p = dir_.Join(name);
        WriteWholeFile(p, bytes);
        return p;
    }
    // Calling it again with the same name puts the sample back over a file that an earlier case
    // saved; loops use this to start each round from the same bytes.
    std::string Sample(const std::string& name = "EV_0001.sdt") {
        return Write(name, tk::SjisSampleScript());
    }
    // If the loaded script has unsaved changes, the save question comes up as well. Without a
    // queued answer the fake says Cancel and the old script stays open.
    void Open(const std::string& path) {
        ui_.scripts.push_back(path);
        ctl_.FileOpenExecute();
    }
    tk::TempDir dir_{"penlode"};
    ScriptedUi ui_;
    // Declared last because it holds on to ui_: the UI is built before the controller and
    // destroyed after it.
    EditorController ctl_{ui_};
};

TEST_F(Editor, StartsWithNothingLoaded) {
    EXPECT_FALSE(ui_.saveEnabled);
    EXPECT_EQ(ui_.status[1], "Line:0");
    EXPECT_EQ(ui_.status[3], "GBK");
    ctl_.FileSaveExecute(); // disabled: does nothing
    // A save that ran would have put a success or failure text in this panel; an empty one means
    // that none was tried.
    EXPECT_EQ(ui_.status[2], "");
}

TEST_F(Editor, OpenOutcomes) {
    SdtBuilder bad;
    bad.Internal(50);
    SdtBuilder magic;
    magic.SetMagic({1, 2, 3, 4});
    std::vector<uint8_t> cut = tk::SjisSampleScript();
    // One missing byte at the end is enough for a read error, which, unlike a refusal, shows no
    // message.
    cut.pop_back();
    struct Case {
        const char* name;
        std::string path;
        bool loaded;
        size_t lines;
        std::string panel0;
        bool encode;
        size_t messages;
    };
    const std::string sample = Sample();
    const std::string badOp = Write("bad.sdt", bad.Build());
    const std::string badMagic = Write("magic.sdt", magic.Build());
    const std::string cutShort = Write("cut.sdt", cut);
    // The good script comes first, so the next row proves that a failed open empties the list and
    // disables Save, not merely that they were never filled. Both refusals show one message and
    // leave panel 0 empty.
    const Case cases[] = {
        {"loaded", sample, true, 5, sample, true, 0},
        {"wrong magic", badMagic, false, 0, "", false, 1},
        {"bad opcode", badOp, false, 0, "", false, 1},
        {"read error", cutShort, false, 0, cutShort, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.messages.clear();
        // Cleared by hand, so a true value after the open comes from this case and not from the
        // one before.
        ui_.encodeEnabled = false;
        Open(c.path);
        EXPECT_EQ(ctl_.ScriptLoaded(), c.loaded);
        EXPECT_EQ(ui_.saveEnabled, c.loaded);
        EXPECT_EQ(ui_.list.size(), c.lines);
        EXPECT_EQ(ctl_.CurrentLines().size(), c.lines);
        EXPECT_EQ(ui_.status[0], c.panel0);
        EXPECT_EQ(ui_.encodeEnabled, c.encode);
        EXPECT_EQ(ui_.messages.size(), c.messages);
    }
}

// Crosses three ways of leaving an edited script with the three answers, nine runs in all. Cancel
// must keep the script open with its flag set, No must go on and drop the edit, and Yes must write
// the edit and then go on.
TEST_F(Editor, SaveQuestionBeforeOpenDropAndClose) {
    const std::string first = Sample("A.sdt"), second = Sample("B.sdt");
    const std::vector<uint8_t> original = tk::SjisSampleScript();
    struct Case {
        const char* name;
        Answer answer;
        bool proceeds;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", Answer::Cancel, false, false},
        {"no", Answer::No, true, false},
        {"yes", Answer::Yes, true, true},
    };
    // Action 0 opens another script, 1 drops files on the window and 2 closes it.
    for (int action = 0; action < 3; ++action) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " action " + std::to_string(action));
            // A "yes" run has saved its edit into this file. Without the rewrite, the "cancel" run
            // of the next action would find the disk different from the original and fail.
            Write("A.sdt", original);
            ScriptedUi ui;
            EditorController ctl(ui);
            ui.scripts.push_back(first);
            ctl.FileOpenExecute();
            ctl.ListBox1Click(0);
            ctl.Memo1Change("edited");
            ASSERT_TRUE(ctl.Unsaved());
            ui.answers.push_back(c.answer);
            bool closed = false;
            if (action == 0) {
                ui.scripts.push_back(second);
                ctl.FileOpenExecute();
            }
            // The other script leads the list, because a drop opens the first file named; the
            // script already open comes second and must be ignored.
            if (action == 1) ctl.DragFileProc({second, first});
            if (action == 2) closed = ctl.FormClose();
            ASSERT_EQ(ui.questions.size(), 1u);
            EXPECT_EQ(ui.questions[0], "文件尚未保存，保存吗？");
            if (action == 2) {
                EXPECT_EQ(closed, c.proceeds);
            } else {
                EXPECT_EQ(ctl.Script().FileName(), c.proceeds ? second : first);
            }
            // After No the flag is clear too: the change was given up, so nothing is left to ask
            // about.
            EXPECT_EQ(ctl.Unsaved(), !c.proceeds);
            std::vector<uint8_t> onDisk;
            ReadWholeFile(first, onDisk);
            EXPECT_EQ(onDisk != original, c.saved);
        }
    }
}

// When the save behind a Yes fails, nothing may be opened or closed, or the edit would be lost.
// The text of a SetSelectMes has a single length byte, which can't count to 300.
TEST_F(Editor, YesWithAFailingSaveKeepsTheFlagAndCancels) {
    const std::string path = Sample();
    Open(path);
    ctl_.ListBox1Click(1);
    ctl_.Memo1Change(std::string(300, 'x')); // a SetSelectMes line too long to write
    // One answer for each of the three attempts below: open, drop and close. Each asks again
    // because the failed save leaves the flag set, hence the three questions at the end.
    ui_.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
    Open(Sample("other.sdt"));
    // The file exists, written as a good script by the open just above, so the old script staying
    // open is not due to a missing file.
    ctl_.DragFileProc({dir_.Join("other.sdt")});
    EXPECT_FALSE(ctl_.FormClose());
    EXPECT_TRUE(ctl_.Unsaved());
    EXPECT_EQ(ui_.status[2], "修改失败");
    EXPECT_EQ(ctl_.Script().FileName(), path);
    EXPECT_EQ(ui_.questions.size(), 3u);
}

TEST_F(Editor, WhichHandlersChangeALineAndSetTheFlag) {
    const std::string ref = dir_.Join("ref.txt");
    WriteWholeFile(ref, {'r', 'e', 'f', '\r', '\n'});
    struct Case {
        const char* name;
        bool select;
        std::function<void(EditorController&)> run;
        bool changed;
        bool flag;
    };
    // The two undo rows expect no change but a set flag: the line already equals what undo brings
    // back, and undo marks the script unsaved all the same. The unselected rows must do neither.
    const Case cases[] = {
        {"Memo1Change", true, [](EditorController& c) { c.Memo1Change("new"); }, true, true},
        {"Memo1Change unselected", false, [](EditorController& c) { c.Memo1Change("new"); }, false, false},
        {"ListBox2DblClick", true, [](EditorController& c) { c.ListBox2DblClick(0); }, true, true},
        {"ListBox2DblClick unselected", false, [](EditorController& c) { c.ListBox2DblClick(0); }, false,
         false},
        {"UnDoExecute", true, [](EditorController& c) { c.UnDoExecute(); }, false, true},
        {"UndoAllExecute", true, [](EditorController& c) { c.UndoAllExecute(); }, false, true},
        {"EncodeOneExecute", true, [](EditorController& c) { c.EncodeOneExecute(); }, true, true},
        {"EncodeExecute", false, [](EditorController& c) { c.EncodeExecute(); }, true, true},
        {"GBK2JISExecute", false, [](EditorController& c) { c.GBK2JISExecute(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the open go on when the case before left the flag set. When it did not, the unused
        // No waits in the queue, which does no harm as the other answers here are No too.
        ui_.answers.push_back(Answer::No);
        Open(Sample());
        ui_.references.push_back(ref);
        ctl_.FileImportExecute();
        ASSERT_EQ(ctl_.ReferenceLines(), std::vector<std::string>{"ref"});
        // Emptied after the import and before a line is selected. The last case converts with
        // nothing selected, so the check after the loop sees whether that conversion left the pane
        // alone.
        ui_.memo.clear();
        if (c.select) ctl_.ListBox1Click(0);
        // A copy, since the handlers change the controller's list in place.
        std::vector<Line> before = ctl_.CurrentLines();
        ASSERT_FALSE(ctl_.Unsaved());
        c.run(ctl_);
        EXPECT_EQ(ctl_.CurrentLines() != before, c.changed);
        EXPECT_EQ(ctl_.Unsaved(), c.flag);
    }
    // Double click with no line selected: the pane only.
    EXPECT_EQ(ui_.memo, "");
}

// A line typed over in the pane is in the file after a save, whichever line it is and whether or not the
// lines were converted first; the lines not edited keep what was shown of them.
TEST_F(Editor, AnEditOfAnyLineSurvivesASaveAndAReopen) {
    // First, middle and last line, because a new text length moves whatever follows it in the
    // file. The last line has no later text to show an error, and the first moves the most.
    const struct {
        int line;
        bool convert;
    } cases[] = {{0, false}, {2, false}, {4, false}, {0, true}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + (c.convert ? ", converted" : ""));
        const std::string path = Sample();
        ui_.answers.push_back(Answer::No);
        Open(path);
        if (c.convert) ctl_.EncodeExecute();
        ctl_.ListBox1Click(c.line);
        ctl_.Memo1Change("SEE YOU TOMORROW");
        ctl_.FileSaveExecute();
        ASSERT_EQ(ui_.status[2], "修改成功");
        // Copied before the reopen, which replaces the controller's lines with those read from
        // disk.
        const std::vector<Line> shown = ctl_.CurrentLines();
        ui_.answers.push_back(Answer::No);
        Open(path);
        // The text is plain ASCII, whose bytes are the same in GBK, so it is compared without a
        // conversion.
        EXPECT_EQ(ctl_.CurrentLines()[c.line], "SEE YOU TOMORROW");
        EXPECT_EQ(ctl_.CurrentLines(), shown);
    }
}

// A conversion with a line selected shows that line converted in the pane: an edit goes on from the
// converted text, and nothing but Undo brings back the text from before.
TEST_F(Editor, TheSelectedLineIsConvertedInThePaneToo) {
    struct Case {
        const char* name;
        std::function<void(EditorController&)> convert;
        // The conversion that the command is expected to apply to a line.
        std::string (*rule)(const std::string&);
    };
    const Case cases[] = {{"日->中", [](EditorController& c) { c.EncodeExecute(); }, JisToGbk},
                          {"中->日", [](EditorController& c) { c.GBK2JISExecute(); }, GbkToJis}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.answers.push_back(Answer::No);
        Open(Sample());
        ctl_.ListBox1Click(3);
        // Worked out before the command runs, since the command replaces the line it starts from.
        const Line converted = c.rule(ctl_.CurrentLines()[3]);
        c.convert(ctl_);
        EXPECT_EQ(ctl_.Selected(), 3);
        // The expected text is decoded as GBK in both rows. After "中->日" the line holds Shift-JIS
        // bytes, and the pane shows those bytes read as GBK.
        EXPECT_EQ(ui_.memo, GbkToUtf8(converted));
        EXPECT_EQ(ui_.list[3], ui_.memo);
    }
    // After "日->中" the pane's text is the converted line itself: one more character is all that changes.
    ui_.answers.push_back(Answer::No);
    Open(Sample());
    ctl_.ListBox1Click(0);
    ctl_.EncodeExecute();
    const Line converted = ctl_.CurrentLines()[0];
    // The pane hands over UTF-8 and the line is kept in GBK, so this also proves that the
    // converted text survives the way through the pane unchanged.
    ctl_.Memo1Change(ui_.memo + "!");
    EXPECT_EQ(ctl_.CurrentLines()[0], converted + "!");
    ctl_.UnDoExecute();
    // Undo stops at the converted line and doesn't go back to the bytes in the file: a conversion
    // sets a new starting point for it.
    EXPECT_EQ(ctl_.CurrentLines()[0], converted);
}

TEST_F(Editor, ReferenceLineIsAppendedToTheSelectedLine) {
    const std::string ref = dir_.Join("ref.txt");
    // Each line ends differently: 'a' with a line feed, 'b' with a carriage return alone and 'c'
    // with the end of the file. All three must come out as lines of their own.
    WriteWholeFile(ref, {'a', '\n', 'b', '\r', 'c'});
    ui_.references.push_back(ref);
    ctl_.FileImportExecute();
    EXPECT_EQ(ui_.refList, (std::vector<std::string>{"a", "b", "c"}));
    ctl_.ListBox2DblClick(1); // nothing selected: the pane only
    EXPECT_EQ(ui_.memo, "b");
    Open(Sample());
    ctl_.ListBox1Click(2);
    ctl_.ListBox2DblClick(2);
    // The pane held the line (undecodable Shift-JIS shows as U+FFFD); the reference line joins it.
    EXPECT_EQ(ui_.memo.substr(ui_.memo.size() - 2), "\nc");
    // In the pane the addition stands on a line of its own, but the script line has no break: the
    // pane's lines are joined when they are stored.
    EXPECT_EQ(ctl_.CurrentLines()[2].back(), 'c');
}

TEST_F(Editor, UndoAfterConversionRestoresTheConvertedLine) {
    Open(Sample());
    const Line converted = JisToGbk(ctl_.CurrentLines()[0]);
    ctl_.EncodeExecute();
    // A second pass would read bytes that are already GBK as Shift-JIS, so the command is off once
    // the lines are converted.
    EXPECT_FALSE(ui_.encodeEnabled);
    EXPECT_EQ(ctl_.CurrentLines()[0], converted);
    ctl_.ListBox1Click(0);
    ctl_.Memo1Change("changed");
    ctl_.UnDoExecute();
    EXPECT_EQ(ctl_.CurrentLines()[0], converted);
    EXPECT_EQ(ui_.memo, GbkToUtf8(converted));
    ctl_.Memo1Change("changed");
    ctl_.UndoAllExecute();
    EXPECT_EQ(ctl_.CurrentLines()[0], converted);
    // Undoing all edits keeps the lines converted, so the command must stay off; loading a script
    // afresh turns it on again.
    EXPECT_FALSE(ui_.encodeEnabled);
    // The conversion and the undo have set the unsaved flag, so the open below raises the
    // question.
    ui_.answers.push_back(Answer::No);
    Open(Sample());
    EXPECT_TRUE(ui_.encodeEnabled);
}

// Each pane line loses the blanks and control characters at its two ends, then the lines are
// joined with nothing between them. In the second case "  a b \t" becomes "a b" and "\tc  "
// becomes "c", which gives "a bc": the inner space stays, and no space is added at the join.
TEST_F(Editor, EditPaneLinesAreTrimmedAndJoined) {
    const std::pair<std::string, std::string> cases[] = {
        {"first\nsecond", "firstsecond"},
        {"  a b \t\r\n\tc  ", "a bc"},
        {"\xE3\x80\x80x\xE3\x80\x80", "\xA1\xA1x\xA1\xA1"}, // U+3000 stays
        {"\xC2\xA0y", "?y"},                                // no-break space stays (936 lacks it)
        {"\x01z\x1F", "z"},
        {"", ""},
    };
    for (const auto& [memo, line] : cases) EXPECT_EQ(EditorController::MemoToLine(memo), line) << memo;
}

TEST_F(Editor, ShowingALineKeepsUndecodableBytes) {
    SdtBuilder b;
    // FF starts no GBK character and shows as U+FFFD. If showing a line stored the pane's text
    // back, that mark would be converted in its turn and the original byte would be gone.
    b.SetMessage2("\xFF\xA4\xA2");
    b.SetMessage2("other");
    const std::string path = Write("odd.sdt", b.Build());
    Open(path);
    ctl_.ListBox1Click(0);
    EXPECT_EQ(ui_.memo, "\xEF\xBF\xBD\xE3\x81\x82");
    // Leaving the line and coming back covers the moment when a pane could be written back without
    // any edit.
    ctl_.ListBox1Click(1);
    ctl_.ListBox1Click(0);
    EXPECT_EQ(ctl_.CurrentLines()[0], "\xFF\xA4\xA2");
}

TEST_F(Editor, ExportNamesAndFiles) {
    const std::string path = Sample("EV_0301MORNING.sdt");
    Open(path);
    ui_.exportNames.push_back(dir_.Join("out.txt"));
    ctl_.FileExportExecute();
    // The proposal is the script's own path with its extension changed, while the file is written
    // under the name chosen in the dialog.
    EXPECT_EQ(ui_.suggested, dir_.Join("EV_0301MORNING.txt"));
    std::vector<uint8_t> text;
    ASSERT_TRUE(ReadWholeFile(dir_.Join("out.txt"), text));
    std::string expected;
    // Every line ends in CR LF, the last one too, and the bytes are those of the list with no
    // conversion, here still Shift-JIS.
    for (const Line& l : ctl_.CurrentLines()) expected += l + "\r\n";
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST_F(Editor, BatchExportLeavesTheOpenScriptAlone) {
    const std::string open = Sample("OPEN.sdt");
    Open(open);
    // Converts and edits first, so the open script has something to lose if the batch used the
    // same state.
    ctl_.EncodeExecute();
    ctl_.ListBox1Click(0);
    ctl_.Memo1Change("edit");
    SdtBuilder magic;
    magic.SetMagic({0, 0, 0, 0});
    // The refused file stands in the middle, so the export of the third proves that the batch goes
    // on after a failure.
    std::vector<std::string> files = {Sample("one.sdt"), Write("two.sdt", magic.Build()),
                                      Sample("three.sdt")};
    ui_.scriptSets.push_back(files);
    // With Yes the batch converts the lines as it exports them, as the check of "three.txt" shows.
    ui_.answers.push_back(Answer::Yes);
    ctl_.N4Click();
    // One message for the refused file, then the closing one for the whole batch; the good files
    // show none.
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"非法的文件格式", "导出完成"}));
    std::vector<uint8_t> text;
    EXPECT_TRUE(ReadWholeFile(dir_.Join("one.txt"), text));
    EXPECT_FALSE(ReadWholeFile(dir_.Join("two.txt"), text));
    ASSERT_TRUE(ReadWholeFile(dir_.Join("three.txt"), text));
    EXPECT_EQ(std::string(text.begin(), text.begin() + 4), JisToGbk(tk::SjisSampleLines()[0]).substr(0, 4));

    // A save needs the open script's code and records as well as its lines, so it would fail or
    // write another script if the batch had replaced them.
    ctl_.FileSaveExecute();
    EXPECT_EQ(ui_.status[2], "修改成功");
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(open, saved));
    std::vector<Line> lines = ctl_.CurrentLines();
    EXPECT_EQ(lines[0], "edit");
    // Read from the raw bytes and not through the loader, so a mistake shared by loading and
    // saving can't hide.
    EXPECT_EQ(std::string(saved.begin() + 1036, saved.begin() + 1040), "edit");
}

// Each file the editor writes, with a link to a file outside the script's folder in its place. The person's
// own files (the script they opened, an export name they chose) are written through the link, as an editor
// writes its document; a file whose name the editor makes (the copy of the last save, the kept changes, a
// batch export) replaces the link with itself and leaves the outside file as it was.
TEST_F(Editor, ALinkInAFilesPlaceIsFollowedOnlyForThePersonsOwnFiles) {
    enum Action { kSave, kQuit, kExport, kBatch };
    const struct {
        const char* what;
        const char* linked; // in the script's folder "g/", script "s.sdt"
        Action action;
        // True when the write must follow the link and change the outside file, false when a new
        // file must take the link's place.
        bool through;
    } cases[] = {
        {"the script", "s.sdt", kSave, true},
        {"the copy of the last save", "s.sdt.bak", kSave, false},
        {"the kept changes", "s.sdt.unsaved", kQuit, false},
        {"an export name chosen in the dialog", "out.txt", kExport, true},
        {"a batch export", "s.txt", kBatch, false},
    };
    const std::vector<uint8_t> outsideBytes = {'k', 'e', 'e', 'p'};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so a copy or an export left by one can't be taken for the result
        // of the next.
        const std::string folder = "case" + std::to_string(++n) + "/";
        const std::string script = dir_.Join(folder + "g/s.sdt");
        const std::string linked = dir_.Join(folder + "g/" + c.linked);
        const std::string outside = dir_.Join(folder + "outside");
        ASSERT_TRUE(dir_.MakeDir(folder + "g"));
        const bool scriptIsLinked = linked == script;
        // When the link is the script itself, the outside file must be a good script or nothing
        // could be opened. Otherwise it holds four bytes that none of the writes would produce.
        ASSERT_TRUE(WriteWholeFile(outside, scriptIsLinked ? tk::SjisSampleScript() : outsideBytes));
        if (!scriptIsLinked) {
            ASSERT_TRUE(WriteWholeFile(script, tk::SjisSampleScript()));
        }
        ASSERT_EQ(::symlink(outside.c_str(), linked.c_str()), 0);

        ScriptedUi ui;
        EditorController ctl{ui};
        ctl.FormCreate();
        ui.scripts.push_back(script);
        ctl.FileOpenExecute();
        ASSERT_TRUE(ctl.ScriptLoaded());
        ctl.ListBox1Click(0);
        // The edit makes a save write other bytes than it read, without which "written through"
        // could not be told from "not written", and it gives the quit something to keep.
        ctl.Memo1Change("edit");
        switch (c.action) {
        case kSave:
            ctl.FileSaveExecute();
            EXPECT_EQ(ui.status[2], "修改成功");
            break;
        case kQuit:
            // True means that the program may end: the changes have been kept beside the script.
            EXPECT_TRUE(ctl.QuitRequested());
            break;
        case kExport:
            ui.exportNames.push_back(linked);
            ctl.FileExportExecute();
            break;
        case kBatch:
            ui.scriptSets.push_back({script});
            ui.answers.push_back(Answer::No);
            ctl.N4Click();
            break;
        }
        struct stat st;
        // lstat looks at the link itself. stat would follow it and report the outside file, so a
        // link that is still there would go unseen.
        ASSERT_EQ(::lstat(linked.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.through);
        std::vector<uint8_t> inPlace, atOutside;
        ASSERT_TRUE(ReadWholeFile(linked, inPlace));
        ASSERT_TRUE(ReadWholeFile(outside, atOutside));
        if (c.through) {
            EXPECT_NE(atOutside, scriptIsLinked ? tk::SjisSampleScript() : outsideBytes) << "written through";
        } else {
            EXPECT_EQ(atOutside, outsideBytes) << "the outside file is left alone";
            // Reading follows a link, so bytes other than the outside file's prove that a file
            // with content of its own now lies here.
            EXPECT_NE(inPlace, outsideBytes);
        }
    }
}

TEST_F(Editor, DroppedFilesOpenTheFirstWhateverItsPathLength) {
    // Many nested folders and not one long name, because common file systems limit a single name
    // to about 255 bytes while a whole path may be longer.
    std::string deep = "d";
    while (dir_.Join(deep).size() < 280) deep += "/subfolder_of_some_length";
    ASSERT_TRUE(dir_.MakeDir(deep));
    const std::string longPath = Write(deep + "/script.sdt", tk::SjisSampleScript());
    ASSERT_GE(longPath.size(), 300u);
    // All three are good scripts, so opening the wrong one would load too and show up in the file
    // name.
    ctl_.DragFileProc({longPath, Sample("b.sdt"), Sample("c.sdt")});
    EXPECT_TRUE(ctl_.ScriptLoaded());
    EXPECT_EQ(ctl_.Script().FileName(), longPath);
    EXPECT_EQ(ui_.status[0], longPath);
}

} // namespace
} // namespace penlode
