// The editor's one window. Its slots bind the widgets to EditorController, which holds the behaviour.
#pragma once
#include <QMainWindow>
#include <memory>

#include "tools/scripteditor/controller.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTimer;

namespace penlode {

// The dialogs and message boxes of the form; tests replace them with scripted answers.
class FormDialogs {
  public:
    virtual ~FormDialogs() = default;
    virtual std::string OpenFile(QWidget* parent, const QString& filter) = 0;
    virtual std::vector<std::string> OpenFiles(QWidget* parent) = 0;
    virtual std::string SaveFile(QWidget* parent, const QString& filter, const std::string& suggested) = 0;
    virtual Answer Ask(QWidget* parent, const QString& text, const QString& caption, bool withCancel) = 0;
    virtual void Message(QWidget* parent, const QString& text, const QString& caption) = 0;
};

// The real dialogs (QFileDialog, QMessageBox).
std::unique_ptr<FormDialogs> MakeQtDialogs();

class TForm1 : public QMainWindow, private EditorUi {
    Q_OBJECT
  public:
    // Without `dialogs` the form uses the real ones.
    explicit TForm1(std::unique_ptr<FormDialogs> dialogs = nullptr);
    ~TForm1() override;

    EditorController& Controller() { return ctl_; }
    // Opens the first of the files named on the command line, as dropping them on the window does.
    void OpenCommandLine(const QStringList& arguments);
    // The window's caption without the unsaved mark.
    static QString BaseCaption();
    // From now on SIGTERM and SIGINT (noted by plat::CatchQuitSignals) end the program as
    // EditorController::QuitRequested says; an open dialog is cancelled first.
    void WatchQuitSignals();
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* FileImport = nullptr;
    QAction* FileExport = nullptr;
    QAction* FileExit = nullptr;
    QAction* UnDo = nullptr;
    QAction* UndoAll = nullptr;
    QAction* Encode = nullptr;
    QAction* GBK2JIS = nullptr;
    QAction* EncodeOne = nullptr;
    QAction* N4 = nullptr;
    QLabel* StatusPanel[4] = {};

  protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    // EditorUi
    std::string ChooseScript() override;
    std::string ChooseReference() override;
    std::vector<std::string> ChooseScripts() override;
    std::string ChooseExportName(const std::string& suggested) override;
    Answer Ask(const std::string& text, const std::string& caption, bool withCancel) override;
    void Message(const std::string& text, const std::string& caption) override;
    void SetScriptLines(const std::vector<std::string>& lines) override;
    void SetScriptLine(int index, const std::string& line) override;
    void SelectScriptLine(int index) override;
    void SetReferenceLines(const std::vector<std::string>& lines) override;
    void SetMemoText(const std::string& text) override;
    std::string MemoText() const override;
    void SetStatus(int panel, const std::string& text) override;
    void SetSaveEnabled(bool on) override;
    void SetEncodeEnabled(bool on) override;
    void SetUnsavedMark(bool on) override;

    void BuildLayout();
    void PollQuitSignal();

    std::unique_ptr<FormDialogs> dialogs_;
    EditorController ctl_;
    bool showing_ = false; // the pane or the list is being set by the program, not edited
    QTimer* quitTimer_ = nullptr;
    bool quitPending_ = false; // a quit signal waits for a dialog to return
};

} // namespace penlode
