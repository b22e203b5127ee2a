/*
 * Builds the editor's window with Qt and joins it to the controller. User actions travel from
 * widget signals to ctl_, and the controller answers through the EditorUi methods, which fill the
 * widgets or open a dialog by way of dialogs_. Text crosses that border as UTF-8 std::string and
 * is a QString on the Qt side. While the program itself fills the script list or the edit pane,
 * showing_ is set so that the resulting signals are not taken for user input. A timer picks up
 * quit signals and closes the window once no modal dialog is open.
 */
#include "tools/scripteditor/form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "platform/system/signals.h"

namespace penlode {

namespace {

// The size is passed along, so a zero byte inside the text does not cut it short.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// These calls run an event loop of their own until the user answers, so timers such as the quit
// poll go on firing meanwhile. A cancelled file dialog gives an empty string or an empty list.
class QtDialogs : public FormDialogs {
  public:
    std::string OpenFile(QWidget* parent, const QString& filter) override {
        return S(QFileDialog::getOpenFileName(parent, QString(), QString(), filter));
    }
    std::vector<std::string> OpenFiles(QWidget* parent) override {
        std::vector<std::string> out;
        for (const QString& f : QFileDialog::getOpenFileNames(parent)) out.push_back(S(f));
        return out;
    }
    std::string SaveFile(QWidget* parent, const QString& filter, const std::string& suggested) override {
        return S(QFileDialog::getSaveFileName(parent, QString(), Q(suggested), filter));
    }
    Answer Ask(QWidget* parent, const QString& text, const QString& caption, bool withCancel) override {
        auto buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        auto r = QMessageBox::question(parent, caption, text, buttons);
        // Whatever is neither Yes nor No counts as Cancel, even when no Cancel button was offered.
        return r == QMessageBox::Yes ? Answer::Yes : r == QMessageBox::No ? Answer::No : Answer::Cancel;
    }
    void Message(QWidget* parent, const QString& text, const QString& caption) override {
        QMessageBox::information(parent, caption, text);
    }
};

// The edit pane. It reports each key press (or input-method commit) that typed or deleted text; keys that
// only move the cursor, select or copy, and modifiers on their own, change nothing to save.
class MemoEdit : public QPlainTextEdit {
  public:
    // May be left empty; Watch tests it before the call.
    std::function<void()> typed;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        Watch([&] { QPlainTextEdit::keyPressEvent(e); });
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        Watch([&] { QPlainTextEdit::inputMethodEvent(e); });
    }

  private:
    // Lets the base class handle the event and compares the text before and after. Typing "a" over
    // a selected "a" therefore reports nothing. The textChanged signal fires inside handle(), so
    // the controller gets Memo1Change with the new text before Memo1KeyPress.
    template <class F> void Watch(F handle) {
        const QString before = toPlainText(); // one script line: cheap to compare
        handle();
        if (typed && toPlainText() != before) typed();
    }
};

} // namespace

std::unique_ptr<FormDialogs> MakeQtDialogs() {
    return std::make_unique<QtDialogs>();
}

TForm1::TForm1(std::unique_ptr<FormDialogs> dialogs)
    : dialogs_(dialogs ? std::move(dialogs) : MakeQtDialogs()), ctl_(*this) {
    // The widgets must exist before FormCreate runs, because the controller reaches them through
    // member pointers that are null until BuildLayout has set them.
    BuildLayout();
    // FormCreate: accept dropped files, initial enabled states and status panels.
    setAcceptDrops(true);
    ctl_.FormCreate();
}

TForm1::~TForm1() = default;

// Actions are made first because the menus and the toolbar share them: disabling FileSave greys
// its menu entry and its button together. Widgets created here without a parent get one when they
// are added to a layout, splitter, toolbar or status bar, and Qt deletes them with the window.
void TForm1::BuildLayout() {
    setWindowTitle(BaseCaption());
    resize(612, 574);
    QFont listFont(QStringLiteral("宋体"));
    listFont.setPixelSize(14);

    auto act = [this](const char* caption, auto handler) {
        QAction* a = new QAction(QString::fromUtf8(caption), this);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    FileOpen = act("打开(&O)", [this] { ctl_.FileOpenExecute(); });
    FileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FileSave = act("保存(&S)", [this] { ctl_.FileSaveExecute(); });
    FileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FileImport = act("导入参考文本(&I)", [this] { ctl_.FileImportExecute(); });
    FileExport = act("导出脚本文本(&E)", [this] { ctl_.FileExportExecute(); });
    // Exit goes through closeEvent like the window's own close button, so FormClose can still
    // refuse.
    FileExit = act("退出(&X)", [this] { close(); });
    UnDo = act("还原(&U)", [this] { ctl_.UnDoExecute(); });
    UndoAll = act("全部还原", [this] { ctl_.UndoAllExecute(); });
    Encode = act("日->中", [this] { ctl_.EncodeExecute(); });
    GBK2JIS = act("中->日", [this] { ctl_.GBK2JISExecute(); });
    EncodeOne = act("日->中(单)", [this] { ctl_.EncodeOneExecute(); });
    N4 = act("批量导出文本", [this] { ctl_.N4Click(); });
    for (QAction* a : {FileOpen, FileSave}) a->setShortcutContext(Qt::WindowShortcut);
    // Added to the window as well as to the menu and toolbar, so the shortcuts belong to the
    // window whichever child has the focus.
    addActions({FileOpen, FileSave});

    // MainMenu1
    QMenu* menuFile = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    menuFile->addAction(FileOpen);
    menuFile->addAction(FileSave);
    menuFile->addSeparator();
    menuFile->addAction(FileImport);
    menuFile->addAction(FileExport);
    menuFile->addSeparator();
    menuFile->addAction(FileExit);
    QMenu* menuEdit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    // A separate action with its own caption that runs the same command as UnDo; enabling or
    // disabling UnDo does not reach it. The next entry stands in the same relation to UndoAll.
    QAction* menuUndo = menuEdit->addAction(QStringLiteral("还原本句编辑"));
    connect(menuUndo, &QAction::triggered, this, [this] { ctl_.UnDoExecute(); });
    QAction* menuUndoAll = menuEdit->addAction(QStringLiteral("全部还原"));
    connect(menuUndoAll, &QAction::triggered, this, [this] { ctl_.UndoAllExecute(); });
    menuEdit->addSeparator();
    menuEdit->addAction(Encode);
    menuEdit->addAction(GBK2JIS);
    menuEdit->addAction(EncodeOne);
    QMenu* n2 = menuBar()->addMenu(QStringLiteral("工具"));
    n2->addAction(N4);

    // Panel1: ToolBar1 and ListBox1
    QWidget* panel1 = new QWidget;
    auto* l1 = new QVBoxLayout(panel1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->setSpacing(0);
    QToolBar* toolBar1 = new QToolBar;
    toolBar1->setFixedHeight(29);
    toolBar1->setIconSize(QSize(22, 22));
    auto button = [toolBar1](QAction* a, int width, const char* caption) {
        QToolButton* b = new QToolButton;
        b->setDefaultAction(a);
        // setDefaultAction has just copied the action's text onto the button, so a shorter caption
        // must be set after it. Null keeps the action's text.
        if (caption) b->setText(QString::fromUtf8(caption));
        b->setAutoRaise(true);
        b->setFixedWidth(width);
        toolBar1->addWidget(b);
        return b;
    };
    button(FileOpen, 50, nullptr);
    button(FileSave, 50, nullptr);
    button(FileImport, 50, "导入");
    button(UnDo, 70, "还原(单)(&U)");
    button(UndoAll, 60, "还原(全)");
    button(Encode, 50, nullptr);
    l1->addWidget(toolBar1);
    ListBox1 = new QListWidget;
    ListBox1->setFont(listFont);
    // Lets Qt measure one row and use its size for the rest, which keeps long scripts quick to
    // show.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l1->addWidget(ListBox1);
    panel1->resize(612, 200);

    QWidget* panel2 = new QWidget;
    auto* l2 = new QVBoxLayout(panel2);
    l2->setContentsMargins(0, 0, 0, 0);
    ListBox2 = new QListWidget;
    ListBox2->setFont(listFont);
    l2->addWidget(ListBox2);

    QWidget* panel3 = new QWidget;
    auto* l3 = new QVBoxLayout(panel3);
    l3->setContentsMargins(0, 0, 0, 0);
    auto* memo = new MemoEdit;
    memo->typed = [this] { ctl_.Memo1KeyPress(); };
    Memo1 = memo;
    Memo1->setFont(listFont);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l3->addWidget(Memo1);

    QSplitter* split = new QSplitter(Qt::Vertical);
    split->setHandleWidth(3);
    split->addWidget(panel1);
    split->addWidget(panel2);
    split->addWidget(panel3);
    split->setSizes({200, 150, 200});
    setCentralWidget(split);

    // StatusBar1: four panels
    const int widths[4] = {300, 100, 100, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanel[i] = new QLabel;
        StatusPanel[i]->setMinimumWidth(widths[i]);
        // Only the first panel has a stretch factor and takes the spare width; the last one is
        // aligned to the right.
        if (i == 3) StatusPanel[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        statusBar()->addWidget(StatusPanel[i], i == 0 ? 1 : 0);
    }
    statusBar()->setFixedHeight(19);

    // Also fires for a click on the row that is already current, where currentRowChanged stays
    // silent.
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { ctl_.ListBox1Click(ListBox1->row(it)); });
    // Covers moves by keyboard. Row -1 means that no row is current, and a row the controller
    // already has selected needs no second call.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_ && row >= 0 && row != ctl_.Selected()) ctl_.ListBox1Click(row);
    });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { ctl_.ListBox2DblClick(ListBox2->row(it)); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_) ctl_.Memo1Change(S(Memo1->toPlainText()));
    });
}

// The signals are polled every 100 ms so that the window is closed from the event loop; Qt calls
// are not allowed inside a signal handler. A second call changes nothing.
void TForm1::WatchQuitSignals() {
    if (quitTimer_) return;
    quitTimer_ = new QTimer(this);
    connect(quitTimer_, &QTimer::timeout, this, [this] { PollQuitSignal(); });
    quitTimer_->start(100);
}

void TForm1::PollQuitSignal() {
    // The flag carries the request over several ticks. With a file dialog open, the first tick
    // cancels the dialog and returns; a later tick that finds no modal widget goes on to close the
    // window.
    if (plat::TakeQuitSignal()) quitPending_ = true;
    if (!quitPending_) return;
    // A dialog runs a loop of its own: it is cancelled now, and the quit follows once it has returned and
    // the command that opened it has finished.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Cleared before close(), which FormClose may refuse: a flag left set would try to close the
    // window again on later ticks.
    quitPending_ = false;
    // With the changes kept, closing asks nothing; when they could not be kept it asks the save question.
    ctl_.QuitRequested();
    close();
}

// An ignored event keeps the window open, so FormClose returning false cancels the close, whether
// it came from the user or from a quit signal.
void TForm1::closeEvent(QCloseEvent* e) {
    if (ctl_.FormClose())
        e->accept();
    else
        e->ignore();
}

// Qt delivers a drop only after the drag was accepted here, so drags without URLs never reach
// dropEvent.
void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(S(u.toLocalFile()));
    e->acceptProposedAction();
    // URLs that name no local file were left out above, so the list can be empty here.
    ctl_.DragFileProc(paths);
}

std::string TForm1::ChooseScript() {
    return dialogs_->OpenFile(this, QStringLiteral("sdt文件(*.sdt)"));
}
std::string TForm1::ChooseReference() {
    return dialogs_->OpenFile(this, QStringLiteral("文本文件(*.txt)"));
}
std::vector<std::string> TForm1::ChooseScripts() {
    return dialogs_->OpenFiles(this);
}
std::string TForm1::ChooseExportName(const std::string& suggested) {
    return dialogs_->SaveFile(this, QStringLiteral("文本文档(*.txt)"), suggested);
}
Answer TForm1::Ask(const std::string& text, const std::string& caption, bool withCancel) {
    return dialogs_->Ask(this, Q(text), Q(caption), withCancel);
}
// An empty caption becomes the plain window title, without the unsaved mark.
void TForm1::Message(const std::string& text, const std::string& caption) {
    dialogs_->Message(this, Q(text), caption.empty() ? BaseCaption() : Q(caption));
}

// Clearing and refilling the list can change its current row; showing_ keeps that from reaching
// ListBox1Click as if the user had picked a line.
void TForm1::SetScriptLines(const std::vector<std::string>& lines) {
    showing_ = true;
    ListBox1->clear();
    for (const std::string& l : lines) ListBox1->addItem(Q(l));
    showing_ = false;
}
void TForm1::SetScriptLine(int index, const std::string& line) {
    // item() gives null for an index outside the list, and the call then does nothing.
    if (QListWidgetItem* it = ListBox1->item(index)) it->setText(Q(line));
}
// setCurrentRow emits currentRowChanged before it returns, so the flag covers it. The flag is set
// back to false, not to its earlier value, so the setters that use it must not be nested.
void TForm1::SelectScriptLine(int index) {
    showing_ = true;
    ListBox1->setCurrentRow(index);
    showing_ = false;
}
// Needs no showing_ guard: only double clicks on this list are connected.
void TForm1::SetReferenceLines(const std::vector<std::string>& lines) {
    ListBox2->clear();
    for (const std::string& l : lines) ListBox2->addItem(Q(l));
}
// setPlainText emits textChanged at once; without the flag, showing a line would be passed to
// Memo1Change as an edit.
void TForm1::SetMemoText(const std::string& text) {
    showing_ = true;
    Memo1->setPlainText(Q(text));
    showing_ = false;
}
std::string TForm1::MemoText() const {
    return S(Memo1->toPlainText());
}
// The panel must be 0 to 3; it is not checked.
void TForm1::SetStatus(int panel, const std::string& text) {
    StatusPanel[panel]->setText(Q(text));
}
// Disabling the action turns off the menu entry, the toolbar button and Ctrl+S in one step.
void TForm1::SetSaveEnabled(bool on) {
    FileSave->setEnabled(on);
}
void TForm1::SetEncodeEnabled(bool on) {
    Encode->setEnabled(on);
}
void TForm1::SetUnsavedMark(bool on) {
    // Built from the base caption each time, so repeated calls do not pile up marks.
    setWindowTitle(on ? QStringLiteral("* ") + BaseCaption() : BaseCaption());
}

QString TForm1::BaseCaption() {
    return QStringLiteral("Velquor脚本编辑器1.02");
}

void TForm1::OpenCommandLine(const QStringList& arguments) {
    std::vector<std::string> paths;
    // Entry 0 is the program's own name. Empty arguments are dropped: "penlode", "", "a.sdt"
    // passes on just "a.sdt".
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].isEmpty()) paths.push_back(S(arguments[i]));
    ctl_.DragFileProc(paths);
}

} // namespace penlode
