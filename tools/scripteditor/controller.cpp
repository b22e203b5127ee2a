/*
 * Carries out the editor form's commands on a script's lines. Opening a script copies its loaded
 * lines into current_, which edits change and saving writes; the loaded lines stay behind as the
 * text that undo returns to. Lines are held as code page bytes and turned into UTF-8 on their way
 * to the form, while pane text takes the opposite way through MemoToLine. selected_ is -1 or an
 * index valid in both line lists, so the two must keep the same length.
 */
#include "tools/scripteditor/controller.h"

#include "platform/system/debug.h"
#include "tools/scripteditor/codeconv.h"
#include "tools/scripteditor/fileio.h"
#include "tools/scripteditor/textfile.h"

namespace penlode {

void EditorController::FormCreate() {
    ui_.SetSaveEnabled(false);
    ui_.SetEncodeEnabled(true);
    ui_.SetStatus(1, "Line:0");
    ui_.SetStatus(3, "GBK");
}

void EditorController::SetUnsaved(bool on) {
    unsaved_ = on;
    ui_.SetUnsavedMark(on);
}

// Returns true when the calling action may go on. Cancel and a failed save return false and leave
// the unsaved flag set.
bool EditorController::SaveQuestion() {
    if (!unsaved_) return true;
    Answer a = ui_.Ask("文件尚未保存，保存吗？", "提示", true);
    if (a == Answer::Cancel) return false;
    if (a == Answer::Yes && loaded_ && !script_.SaveSdtFile(current_)) {
        // Only a successful save clears the flag; the action that asked is cancelled.
        ui_.SetStatus(2, "修改失败");
        return false;
    }
    SetUnsaved(false);
    return true;
}

bool EditorController::FormClose() {
    return SaveQuestion();
}

std::string EditorController::UnsavedName(const std::string& scriptName) {
    return scriptName + ".unsaved";
}

bool EditorController::QuitRequested() {
    if (!unsaved_) return true;
    if (loaded_) {
        // The messages of the rebuild would wait for someone to answer them: a line that can't be written
        // leaves the choice to the user, as a save would.
        class Quiet : public MessageSink {
            void Message(const std::string&, const std::string&) override {}
        } quiet;
        std::vector<uint8_t> file;
        const std::string kept = UnsavedName(script_.FileName());
        // The build must succeed before anything is written, so a line that can't be rebuilt
        // leaves no partial file behind.
        if (!script_.BuildFile(current_, file, &quiet) || !WriteWholeFile(kept, file)) {
            ui_.SetStatus(2, "未能保留修改");
            return false;
        }
        plat::DebugOutput("Penlode: 未保存的修改已存为 " + kept + "\n");
    }
    // With the flag cleared, the FormClose that follows passes without a question box.
    SetUnsaved(false);
    return true;
}

void EditorController::ShowAllLines() {
    std::vector<std::string> shown;
    shown.reserve(current_.size());
    for (const Line& l : current_) shown.push_back(GbkToUtf8(l));
    ui_.SetScriptLines(shown);
    if (selected_ >= 0) ui_.SelectScriptLine(selected_);
}

void EditorController::ShowLine(int index) {
    ui_.SetScriptLine(index, GbkToUtf8(current_[index]));
}

void EditorController::OpenScript(const std::string& path) {
    // Dropping the selection before the load turns the edit and undo handlers into no-ops until a
    // line of the new script is clicked. The unsaved flag is not touched here, so callers run
    // SaveQuestion first.
    selected_ = -1;
    current_.clear();
    ui_.SetScriptLines({});
    LoadResult r = script_.LoadSdtFile(path);
    if (r == LoadResult::Loaded) {
        loaded_ = true;
        // This is a copy: edits to current_ must not reach the loaded lines, or undo would have
        // nothing to restore.
        current_ = script_.LoadedLines();
        ShowAllLines();
    } else {
        loaded_ = false;
        script_.LoadedLines().clear();
        ui_.SetStatus(0, "");
    }
    ui_.SetSaveEnabled(loaded_);
    // A refused file leaves the name panel blank and the encode state as it was; any other result
    // goes on to show the name and allow encoding again.
    if (r == LoadResult::Refused) return;
    encodeEnabled_ = true;
    ui_.SetEncodeEnabled(true);
    ui_.SetStatus(0, script_.FileName());
}

void EditorController::FileOpenExecute() {
    if (!SaveQuestion()) return;
    std::string path = ui_.ChooseScript();
    if (path.empty()) return;
    OpenScript(path);
}

void EditorController::DragFileProc(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (!SaveQuestion()) return;
    OpenScript(paths.front());
}

void EditorController::FileSaveExecute() {
    if (!loaded_) return;
    if (script_.SaveSdtFile(current_)) {
        SetUnsaved(false);
        ui_.SetStatus(2, "修改成功");
    } else {
        ui_.SetStatus(2, "修改失败");
    }
}

void EditorController::FileImportExecute() {
    std::string path = ui_.ChooseReference();
    if (path.empty()) return;
    std::vector<std::string> lines;
    // Reading into a local list keeps the former reference text when the file can't be read.
    if (!ReadTextLines(path, lines)) return;
    reference_ = lines;
    std::vector<std::string> shown;
    for (const std::string& l : reference_) shown.push_back(GbkToUtf8(l));
    ui_.SetReferenceLines(shown);
}

void EditorController::FileExportExecute() {
    std::string path = ui_.ChooseExportName(TxtName(script_.FileName()));
    if (path.empty()) return;
    // write-through: the person chose this name in the export dialog.
    if (!WriteTextLines(path, current_, plat::LinkRule::kWriteThrough)) ui_.Message("导出失败", "错误");
}

void EditorController::ListBox1Click(int index) {
    if (index < 0 || index >= static_cast<int>(current_.size())) return;
    selected_ = index;
    ui_.SetStatus(1, "Line:" + std::to_string(index));
    // SetMemoText doesn't run the change handler, so picking a line doesn't mark the script as
    // unsaved.
    ui_.SetMemoText(GbkToUtf8(current_[index]));
}

Line EditorController::MemoToLine(const std::string& memoText) {
    // Every character up to U+0020 is one byte in UTF-8, so the ends can be trimmed byte by byte;
    // U+3000 and the no-break space stay.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::string joined;
    size_t i = 0;
    // The bound includes the end position so that the last piece is handled even without a line
    // break after it. For " ab \r\n cd" the pieces are "ab", an empty one between CR and LF, and
    // "cd", which join to "abcd".
    while (i <= memoText.size()) {
        size_t e = memoText.find_first_of("\r\n", i);
        if (e == std::string::npos) e = memoText.size();
        size_t a = i, b = e;
        while (a < b && blank(memoText[a])) ++a;
        while (b > a && blank(memoText[b - 1])) --b;
        joined.append(memoText, a, b - a);
        i = e + 1;
    }
    return Utf8ToGbk(joined);
}

void EditorController::Memo1Change(const std::string& memoText) {
    if (selected_ < 0) return;
    current_[selected_] = MemoToLine(memoText);
    SetUnsaved(true);
    ShowLine(selected_);
}

void EditorController::Memo1KeyPress() {
    // Marks the script on the key press alone; the line itself is stored by Memo1Change.
    SetUnsaved(true);
}

void EditorController::ListBox2DblClick(int index) {
    if (index < 0 || index >= static_cast<int>(reference_.size())) return;
    std::string memo = ui_.MemoText();
    // The line break separates the texts only in the pane: MemoToLine joins pane lines, so "AB"
    // followed by reference "CD" is stored as "ABCD".
    if (!memo.empty()) memo += "\n";
    memo += GbkToUtf8(reference_[index]);
    ui_.SetMemoText(memo);
    // Called by hand because SetMemoText bypasses the change handler. With no script line selected
    // it returns at once, and the text stays in the pane only.
    Memo1Change(memo);
}

void EditorController::UnDoExecute() {
    if (selected_ < 0) return;
    current_[selected_] = script_.LoadedLines()[selected_];
    SetUnsaved(true);
    ShowLine(selected_);
    ui_.SetMemoText(GbkToUtf8(current_[selected_]));
}

void EditorController::UndoAllExecute() {
    // A selection is required even though all lines are restored, because the pane is refilled
    // from the selected one.
    if (selected_ < 0) return;
    current_ = script_.LoadedLines();
    SetUnsaved(true);
    ShowAllLines();
    ui_.SetMemoText(GbkToUtf8(current_[selected_]));
}

void EditorController::ConvertAll(std::string (*convert)(const std::string&)) {
    std::vector<Line>& loaded = script_.LoadedLines();
    // The converted text, edits included, replaces the loaded lines too. Undo after this returns
    // to the converted line, never to bytes in the former code page.
    for (size_t i = 0; i < current_.size(); ++i) loaded[i] = convert(current_[i]);
    current_ = loaded;
    ShowAllLines();
    // The pane follows the selected line into its new code page: an edit after the conversion starts from
    // the converted text, never from the one before.
    if (selected_ >= 0) ui_.SetMemoText(GbkToUtf8(current_[selected_]));
}

void EditorController::EncodeExecute() {
    if (current_.empty()) return;
    ConvertAll(JisToGbk);
    // A second pass would read GBK bytes as Shift-JIS and garble them, so the command stays off
    // until OpenScript enables it again.
    encodeEnabled_ = false;
    ui_.SetEncodeEnabled(false);
    SetUnsaved(true);
}

void EditorController::GBK2JISExecute() {
    if (current_.empty()) return;
    ConvertAll(GbkToJis);
    SetUnsaved(true);
}

void EditorController::EncodeOneExecute() {
    if (selected_ < 0) return;
    // Unlike ConvertAll this leaves the loaded line alone, so UnDoExecute brings back the bytes
    // from before the conversion.
    current_[selected_] = JisToGbk(current_[selected_]);
    SetUnsaved(true);
    ShowLine(selected_);
    ui_.SetMemoText(GbkToUtf8(current_[selected_]));
}

void EditorController::N4Click() {
    std::vector<std::string> files = ui_.ChooseScripts();
    if (files.empty()) return;
    bool convert = ui_.Ask("同时转换为GB2312编码吗？", "提示", false) == Answer::Yes;
    // A module of its own: the open script's records, lines and flags stay as they are.
    SdtScript batch(ui_);
    for (const std::string& f : files) {
        // A file that doesn't load is skipped and the batch goes on with the next one.
        if (batch.LoadSdtFile(f) != LoadResult::Loaded) continue;
        // Conversion works on a copy of the lines, and only the text export receives it; the
        // script files are not written.
        std::vector<Line> lines = batch.LoadedLines();
        if (convert)
            for (Line& l : lines) l = JisToGbk(l);
        WriteTextLines(TxtName(f), lines);
    }
    ui_.Message("导出完成", "");
}

} // namespace penlode
