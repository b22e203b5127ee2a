// The editor form's state and its handlers, free of widgets: the form binds its controls to these
// functions, tests drive them through a scripted EditorUi.
#pragma once
#include <string>
#include <vector>

#include "tools/scripteditor/messages.h"
#include "tools/scripteditor/sdtscript.h"

namespace penlode {

enum class Answer { Yes, No, Cancel };

// What the controller asks of the form. Texts are UTF-8.
class EditorUi : public MessageSink {
  public:
    // File dialogs; an empty result means nothing was chosen.
    virtual std::string ChooseScript() = 0;                                 // scripts (*.sdt)
    virtual std::string ChooseReference() = 0;                              // reference text (*.txt)
    virtual std::vector<std::string> ChooseScripts() = 0;                   // several, for the batch
    virtual std::string ChooseExportName(const std::string& suggested) = 0; // text file to write
    // A question box with Yes and No (and Cancel when asked for).
    virtual Answer Ask(const std::string& text, const std::string& caption, bool withCancel) = 0;

    virtual void SetScriptLines(const std::vector<std::string>& lines) = 0;
    virtual void SetScriptLine(int index, const std::string& line) = 0;
    virtual void SelectScriptLine(int index) = 0;
    virtual void SetReferenceLines(const std::vector<std::string>& lines) = 0;
    // Shows text in the edit pane without running the change handler.
    virtual void SetMemoText(const std::string& text) = 0;
    virtual std::string MemoText() const = 0;
    virtual void SetStatus(int panel, const std::string& text) = 0;
    virtual void SetSaveEnabled(bool on) = 0;
    virtual void SetEncodeEnabled(bool on) = 0;
    // Marks the window while there are changes no save has written yet.
    virtual void SetUnsavedMark(bool) {}
};

class EditorController {
  public:
    explicit EditorController(EditorUi& ui) : ui_(ui), script_(ui) {}

    void FormCreate();
    // True when the form may close.
    bool FormClose();
    // A request to end from outside (SIGTERM, SIGINT) asks nothing: unsaved changes to a loaded script
    // are kept beside it as UnsavedName(script), the script rebuilt with the current lines (it opens like
    // any script), and the script itself stays as it was. True when the form may close now; false when
    // they could not be kept, and the quit is left to the user (closing then asks the save question).
    bool QuitRequested();
    static std::string UnsavedName(const std::string& scriptName);
    // Files dropped on the window: the first one is opened.
    void DragFileProc(const std::vector<std::string>& paths);

    void FileOpenExecute();
    void FileSaveExecute();
    void FileImportExecute();
    void FileExportExecute();
    void UnDoExecute();
    void UndoAllExecute();
    void EncodeExecute();
    void GBK2JISExecute();
    void EncodeOneExecute();
    void N4Click();
    void ListBox1Click(int index);
    void ListBox2DblClick(int index);
    // The edit pane's whole text after a real edit.
    void Memo1Change(const std::string& memoText);
    void Memo1KeyPress();

    bool ScriptLoaded() const { return loaded_; }
    bool Unsaved() const { return unsaved_; }
    bool EncodeEnabled() const { return encodeEnabled_; }
    int Selected() const { return selected_; }
    const std::vector<Line>& CurrentLines() const { return current_; }
    const std::vector<Line>& ReferenceLines() const { return reference_; }
    const SdtScript& Script() const { return script_; }

    // The edit pane's text as a line: each pane line stripped of U+0000-U+0020 at both ends, the
    // lines joined without separator, encoded to 936.
    static Line MemoToLine(const std::string& memoText);

  private:
    bool SaveQuestion();
    void SetUnsaved(bool on);
    void OpenScript(const std::string& path);
    void ShowAllLines();
    void ShowLine(int index);
    void ConvertAll(std::string (*convert)(const std::string&));

    EditorUi& ui_;
    SdtScript script_;
    bool loaded_ = false;
    bool unsaved_ = false;
    bool encodeEnabled_ = true;
    int selected_ = -1;
    std::vector<Line> current_;
    std::vector<Line> reference_;
};

} // namespace penlode
