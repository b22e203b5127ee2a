/*
 * Builds Qt dialogs from templates and runs them modally, while a caller's procedure decides what
 * each event means. RunDialog keeps the dialog's record on its own stack and registers it by id;
 * the accessors find the record by that id, then the control by its number, and fail softly when
 * either is unknown. Widget signals, window closes and scripted actions all reach the procedure
 * through one function, and EndDialog alone sets the result. Scripted, offscreen or quitting runs
 * never show the dialog: actions are played on its widgets and a snapshot is recorded. The shared
 * state has no lock, so these calls belong on the thread that runs the widgets.
 */
#include "platform/host/dialog.h"

#include "platform/host/host_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <map>

namespace plat::host {
namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string U(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The dialog and its record point at each other; reject() is defined further down, where the
// record's type is complete.
struct Running;

// Closing the window (Esc, the frame's button) asks the procedure instead of
// ending the dialog.
class HostDialog : public QDialog {
  public:
    HostDialog(QWidget* parent, Running* run) : QDialog(parent), run_(run) {}
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the window open; whether it closes is left to the procedure's
        // answer to Close.
        e->ignore();
        reject();
    }

  private:
    Running* run_;
};

// The widget belongs to its parent dialog and is not deleted here. The trackbar values are a copy
// kept in step with the slider.
struct Ctl {
    DialogControl def;
    QWidget* widget = nullptr;
    TrackbarInfo tb;
};

// Lives on RunDialog's stack, so a pointer to it is good only while that call runs.
struct Running {
    Dlg id = 0;
    int template_id = 0;
    HostDialog* dialog = nullptr;
    std::vector<Ctl> ctls;
    DlgProc proc = nullptr;
    void* user = nullptr;
    bool ended = false;
    bool scripted = false;
    int result = 0;

    Ctl* Find(int control) {
        // Controls with a negative number cannot be addressed. Where a number repeats, the first
        // control in template order answers.
        if (control < 0) return nullptr;
        for (Ctl& c : ctls)
            if (c.def.id == control) return &c;
        return nullptr;
    }
    void Tell(DlgMsg msg, int control) {
        // Once the dialog has ended the procedure hears nothing more, even if a widget still sends
        // signals.
        if (proc && !ended) proc(id, msg, control, user);
    }
};

// The map does not own its records; RunDialog enters and removes them. Scripts are queued per
// template id, and each run of that template takes one.
struct DialogState {
    std::map<Dlg, Running*> running;
    Dlg next = 1;
    std::map<int, std::deque<std::vector<DialogAction>>> scripts;
    std::vector<DialogRecord> records;
};

DialogState& D() {
    static DialogState d;
    return d;
}

Running* Find(Dlg dlg) {
    auto it = D().running.find(dlg);
    return it == D().running.end() ? nullptr : it->second;
}

void HostDialog::reject() {
    run_->Tell(DlgMsg::Close, 0);
}

QFont DialogFont() {
    // The families are in order of preference: Qt takes the first one it can find.
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN"),
                   QStringLiteral("Droid Sans Fallback")});
    f.setPointSize(9);
    return f;
}

// A label of nothing but dashes stands for a rule across the dialog.
bool IsRule(const std::string& text) {
    // The length test also turns away an empty text, in which no other character would be found.
    // "--" remains an ordinary label.
    return text.size() >= 3 && text.find_first_not_of('-') == std::string::npos;
}

bool IsButton(const Ctl& c) {
    return c.def.kind == CtlKind::Button || c.def.kind == CtlKind::DefaultButton;
}

// The handlers capture the record and the control's number. The record is declared before the
// dialog in RunDialog and so outlives the widgets that call them.
QWidget* MakeWidget(Running* run, Ctl& c, QWidget* parent) {
    const int id = c.def.id;
    switch (c.def.kind) {
    case CtlKind::Button:
    case CtlKind::DefaultButton: {
        auto* b = new QPushButton(Q(c.def.text), parent);
        // Qt makes buttons in a dialog auto-default, so Enter would press whichever one has the
        // focus; switched off, it goes to the button marked as default.
        b->setAutoDefault(false);
        if (c.def.kind == CtlKind::DefaultButton) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, [run, id]() { run->Tell(DlgMsg::Command, id); });
        return b;
    }
    case CtlKind::CheckBox: {
        auto* b = new QCheckBox(Q(c.def.text), parent);
        // clicked comes from the user, not from setChecked, so a procedure that sets the box gets
        // no Command back.
        QObject::connect(b, &QCheckBox::clicked, [run, id]() { run->Tell(DlgMsg::Command, id); });
        return b;
    }
    case CtlKind::Edit: {
        auto* e = new QLineEdit(Q(c.def.text), parent);
        // textEdited is silent when the program sets the text, so a procedure may rewrite the
        // field while handling Edit without calling itself again.
        QObject::connect(e, &QLineEdit::textEdited,
                         [run, id](const QString&) { run->Tell(DlgMsg::Edit, id); });
        return e;
    }
    case CtlKind::ReadOnlyText: {
        auto* e = new QPlainTextEdit(Q(c.def.text), parent);
        e->setReadOnly(true);
        e->setMinimumSize(360, 240);
        return e;
    }
    case CtlKind::Static: {
        if (IsRule(c.def.text)) {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(QFrame::Sunken);
            return f;
        }
        auto* l = new QLabel(Q(c.def.text), parent);
        // Without this Qt guesses the format, and text that looks like markup would be rendered
        // instead of shown as written.
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case CtlKind::Icon: {
        auto* l = new QLabel(parent);
        // The application's own icon is the normal choice; "error" replaces it, and the
        // information icon stands in when the application has none.
        QIcon icon = QApplication::windowIcon();
        if (c.def.text == "error")
            icon = parent->style()->standardIcon(QStyle::SP_MessageBoxCritical);
        else if (icon.isNull())
            icon = parent->style()->standardIcon(QStyle::SP_MessageBoxInformation);
        l->setPixmap(icon.pixmap(32, 32));
        l->setAlignment(Qt::AlignTop);
        return l;
    }
    case CtlKind::Trackbar: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setTickPosition(QSlider::TicksBelow);
        s->setMinimumWidth(160);
        // valueChanged also fires when the program moves the slider, which is why the setters
        // block signals. The copy is updated first, so the procedure reads the new position.
        QObject::connect(s, &QSlider::valueChanged, [run, id](int v) {
            if (Ctl* k = run->Find(id)) k->tb.pos = v;
            run->Tell(DlgMsg::HScroll, id);
        });
        return s;
    }
    case CtlKind::MultiList: {
        auto* l = new QListWidget(parent);
        l->setSelectionMode(QAbstractItemView::MultiSelection);
        return l;
    }
    }
    return nullptr;
}

// Reads the controls through the public accessors, so it must run while the dialog is still
// registered.
DialogRecord Snapshot(Running* run, const DialogTemplate& tpl) {
    DialogRecord rec;
    rec.id = tpl.id;
    rec.caption = tpl.caption;
    rec.title = U(run->dialog->windowTitle());
    rec.font_family = U(run->dialog->font().family());
    rec.font_points = run->dialog->font().pointSize();
    rec.result = run->result;
    rec.ended_by_procedure = run->ended;
    for (Ctl& c : run->ctls) {
        DialogControlState s;
        s.id = c.def.id;
        s.kind = c.def.kind;
        s.text = ItemText(run->id, c.def.id);
        // The lookup refuses negative numbers, so such a control reports the text of its template.
        if (c.def.id < 0) s.text = c.def.text;
        s.checked = IsChecked(run->id, c.def.id);
        s.enabled = c.widget && c.widget->isEnabled();
        s.trackbar = c.tb;
        if (c.widget) {
            const QRect g = c.widget->geometry();
            s.x = g.x();
            s.y = g.y();
            s.w = g.width();
            s.h = g.height();
        }
        rec.controls.push_back(s);
    }
    return rec;
}

// Plays one action as a user would make it: disabled controls do not react to ticks, presses or
// slider moves. The setters send no message of their own, so it is sent here after the change.
void Play(Running* run, const DialogAction& a) {
    Ctl* c = run->Find(a.control);
    switch (a.kind) {
    case DialogAction::SetText:
        if (c) {
            SetItemText(run->id, a.control, a.text);
            if (c->def.kind == CtlKind::Edit) run->Tell(DlgMsg::Edit, a.control);
        }
        break;
    case DialogAction::Tick:
        if (c && c->widget->isEnabled()) {
            SetChecked(run->id, a.control, a.value != 0);
            run->Tell(DlgMsg::Command, a.control);
        }
        break;
    case DialogAction::MoveTrackbar:
        if (c && c->def.kind == CtlKind::Trackbar && c->widget->isEnabled()) {
            auto* s = static_cast<QSlider*>(c->widget);
            // With the signal blocked exactly one HScroll follows, even if the value did not
            // change. The position is read back because the slider clamps it: 15 on a range of 0
            // to 10 becomes 10.
            const QSignalBlocker block(s);
            s->setValue(a.value);
            c->tb.pos = s->value();
            run->Tell(DlgMsg::HScroll, a.control);
        }
        break;
    case DialogAction::Press:
        if (c && c->widget->isEnabled()) run->Tell(DlgMsg::Command, a.control);
        break;
    case DialogAction::Close:
        run->Tell(DlgMsg::Close, 0);
        break;
    case DialogAction::Select:
        if (c) SelectListItem(run->id, a.control, a.value, true);
        break;
    }
}

} // namespace

// Blocks until the dialog is over. Without an application it returns 0, which a caller cannot tell
// from a result of 0.
int RunDialog(Wnd owner, const DialogTemplate& tpl, DlgProc proc, void* user) {
    if (!qApp) return 0;
    Running run;
    run.id = D().next++;
    run.template_id = tpl.id;
    run.proc = proc;
    run.user = user;
    detail::HostWindow* parent = detail::FindHostWindow(owner);
    HostDialog dialog(parent, &run);
    run.dialog = &dialog;
    // A dialog without a caption of its own shows its owner's.
    QString title = Q(tpl.caption);
    if (title.isEmpty() && parent) title = parent->windowTitle();
    dialog.setWindowTitle(title);
    dialog.setFont(DialogFont());
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The rows share one grid, so that the n-th controls of rows line up (labels, trackbars, their ends and
    // buttons); a row of one control spans the grid, and a row of buttons alone sits at the right end
    // beneath it.
    auto* layout = new QVBoxLayout(&dialog);
    QGridLayout* grid = nullptr;
    int gridRow = 0;
    // All controls are stored before the first widget is made, so references into the vector stay
    // valid while the rows are built.
    run.ctls.reserve(tpl.controls.size());
    for (const DialogControl& def : tpl.controls) run.ctls.push_back(Ctl{def, nullptr, {}});
    std::size_t next = 0;
    std::size_t row = 0;
    while (next < run.ctls.size()) {
        // A missing count or one below 1 means a single control, and a row never takes more than
        // are left: 5 controls with rows {2, 0} are laid out as 2, 1, 1, 1.
        const std::size_t n =
            std::min(row < tpl.rows.size() ? static_cast<std::size_t>(std::max(tpl.rows[row], 1)) : 1,
                     run.ctls.size() - next);
        bool buttons = true;
        for (std::size_t i = 0; i < n; ++i) buttons = buttons && IsButton(run.ctls[next + i]);
        if (buttons) {
            auto* line = new QHBoxLayout;
            line->addStretch(1);
            for (std::size_t i = 0; i < n; ++i, ++next) {
                Ctl& c = run.ctls[next];
                c.widget = MakeWidget(&run, c, &dialog);
                line->addWidget(c.widget);
            }
            layout->addLayout(line);
            // A row of buttons closes the grid, so later rows start a new one beneath it with
            // columns of their own.
            grid = nullptr;
        } else {
            if (!grid) {
                grid = new QGridLayout;
                gridRow = 0;
                layout->addLayout(grid);
            }
            for (std::size_t i = 0; i < n; ++i, ++next) {
                Ctl& c = run.ctls[next];
                c.widget = MakeWidget(&run, c, &dialog);
                if (n == 1)
                    grid->addWidget(c.widget, gridRow, 0, 1, -1);
                else
                    grid->addWidget(c.widget, gridRow, static_cast<int>(i));
            }
            ++gridRow;
        }
        ++row;
    }
    // Laid out now because a scripted dialog is never shown, and its snapshot needs real positions
    // and sizes.
    layout->activate();
    dialog.adjustSize();
    // Registered before Init, so that the procedure can already reach the controls by the dialog's
    // id.
    D().running[run.id] = &run;

    auto script = D().scripts.find(tpl.id);
    const bool haveScript = script != D().scripts.end() && !script->second.empty();
    detail::WatchQuitSignal();
    // Once a quit signal has come, a dialog opens and closes at once, as its window's close would.
    const bool quitting = detail::Quitting();
    // Must be set before Init: EndDialog looks at it, and the procedure may end the dialog from
    // there.
    run.scripted = haveScript || IsOffscreen() || quitting;
    run.Tell(DlgMsg::Init, 0);
    if (run.scripted) {
        std::vector<DialogAction> actions;
        // While quitting, a queued script is left in its queue and only the Close is sent.
        if (haveScript && !quitting) {
            // Taken off the queue before it is played, so a dialog of the same template opened by
            // one of its actions gets the next script.
            actions = std::move(script->second.front());
            script->second.pop_front();
        }
        for (const DialogAction& a : actions) {
            if (run.ended) break;
            Play(&run, a);
        }
        // A script that leaves the dialog open is followed by one Close. If the procedure ignores
        // that too, the run still finishes, with result 0 and ended_by_procedure false.
        if (!run.ended) run.Tell(DlgMsg::Close, 0);
        D().records.push_back(Snapshot(&run, tpl));
    } else if (!run.ended) {
        dialog.exec();
        detail::ShowOwnerAgain(parent, dialog.frameGeometry());
    }
    // The record goes away with this call, so its id must stop resolving first.
    D().running.erase(run.id);
    return run.result;
}

namespace detail {
// The ids are gathered first and looked up anew at each step, because a procedure may open or
// finish dialogs while it handles Close. One that stays open is ended with 0; scripted runs are
// skipped, as they finish by themselves.
void CloseRunningDialogs() {
    std::vector<Dlg> ids;
    for (const auto& [id, run] : D().running)
        if (!run->scripted && !run->ended) ids.push_back(id);
    for (Dlg id : ids) {
        if (Running* run = Find(id)) run->Tell(DlgMsg::Close, 0);
        if (Running* run = Find(id); run && !run->ended) EndDialog(id, 0);
    }
}
} // namespace detail

void EndDialog(Dlg dlg, int result) {
    Running* run = Find(dlg);
    // The first call wins: a later one changes neither the result nor the state.
    if (!run || run->ended) return;
    run->ended = true;
    run->result = result;
    // done() leaves the event loop in RunDialog. A scripted or not yet shown dialog has no loop to
    // leave, and there the flag alone is enough.
    if (!run->scripted && run->dialog->isVisible()) run->dialog->done(result);
}

// Works on edits, read-only text, buttons, check boxes and labels; a rule, a trackbar or a list
// gives false.
bool SetItemText(Dlg dlg, int control, const std::string& text) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    if (!c) return false;
    if (auto* e = qobject_cast<QLineEdit*>(c->widget)) {
        // A procedure that rewrites the text the user is typing keeps the caret where it was.
        const int at = e->cursorPosition();
        const bool typing = e->hasFocus();
        e->setText(Q(text));
        // The caret cannot stay past the end: from position 5 in a text cut to 3 characters it
        // moves to 3.
        if (typing) e->setCursorPosition(std::min<int>(at, static_cast<int>(e->text().size())));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(c->widget))
        p->setPlainText(Q(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(c->widget))
        b->setText(Q(text));
    else if (auto* l = qobject_cast<QLabel*>(c->widget))
        l->setText(Q(text));
    else
        return false;
    return true;
}

// An unknown control and a kind without text both give an empty string, the same as an empty
// field.
std::string ItemText(Dlg dlg, int control) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    if (!c) return std::string();
    if (auto* e = qobject_cast<QLineEdit*>(c->widget)) return U(e->text());
    if (auto* p = qobject_cast<QPlainTextEdit*>(c->widget)) return U(p->toPlainText());
    if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) return U(b->text());
    if (auto* l = qobject_cast<QLabel*>(c->widget)) return U(l->text());
    return std::string();
}

bool SetChecked(Dlg dlg, int control, bool checked) {
    Running* run = Find(dlg);
    // Only a check box qualifies; a push button is refused although it has a checked state in Qt
    // too.
    Ctl* c = run ? run->Find(control) : nullptr;
    auto* b = c ? qobject_cast<QCheckBox*>(c->widget) : nullptr;
    if (!b) return false;
    b->setChecked(checked);
    return true;
}

bool IsChecked(Dlg dlg, int control) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    auto* b = c ? qobject_cast<QCheckBox*>(c->widget) : nullptr;
    return b && b->isChecked();
}

bool EnableItem(Dlg dlg, int control, bool enabled) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    if (!c) return false;
    c->widget->setEnabled(enabled);
    return true;
}

bool IsItemEnabled(Dlg dlg, int control) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    // An unknown control counts as disabled.
    return c && c->widget->isEnabled();
}

namespace {
Ctl* Slider(Dlg dlg, int control, QSlider** s) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    // The kind is tested before the cast, since only a Trackbar control is made as a QSlider. On
    // failure the caller's pointer is left as it was.
    if (!c || c->def.kind != CtlKind::Trackbar) return nullptr;
    *s = static_cast<QSlider*>(c->widget);
    return c;
}
} // namespace

bool SetTrackbarRange(Dlg dlg, int control, int minimum, int maximum) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    if (!c) return false;
    // Narrowing the range can move the handle: at 80 on 0 to 100, a new range of 0 to 50 gives 50.
    // The signal is blocked, so no HScroll is sent and the copied position is refreshed by hand.
    const QSignalBlocker block(s);
    s->setRange(minimum, maximum);
    c->tb.minimum = s->minimum();
    c->tb.maximum = s->maximum();
    c->tb.pos = s->value();
    return true;
}

bool SetTrackbarPos(Dlg dlg, int control, int pos) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    if (!c) return false;
    const QSignalBlocker block(s);
    s->setValue(pos);
    // Read back rather than copied from the argument, since the slider clamps the position to its
    // range.
    c->tb.pos = s->value();
    return true;
}

bool SetTrackbarPage(Dlg dlg, int control, int page) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    if (!c) return false;
    s->setPageStep(page);
    // Page, line and ticks are kept as the caller gave them, while range and position are read
    // back from the slider.
    c->tb.page = page;
    return true;
}

bool SetTrackbarLine(Dlg dlg, int control, int line) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    if (!c) return false;
    s->setSingleStep(line);
    c->tb.line = line;
    return true;
}

bool SetTrackbarTicks(Dlg dlg, int control, int frequency) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    if (!c) return false;
    s->setTickInterval(frequency);
    c->tb.ticks = frequency;
    return true;
}

int TrackbarPos(Dlg dlg, int control) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    // 0 also stands for a control that is not a trackbar.
    return c ? c->tb.pos : 0;
}

TrackbarInfo Trackbar(Dlg dlg, int control) {
    QSlider* s = nullptr;
    Ctl* c = Slider(dlg, control, &s);
    return c ? c->tb : TrackbarInfo{};
}

bool AddListItem(Dlg dlg, int control, const std::string& text) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    auto* l = c ? qobject_cast<QListWidget*>(c->widget) : nullptr;
    if (!l) return false;
    l->addItem(Q(text));
    return true;
}

bool SelectListItem(Dlg dlg, int control, int index, bool selected) {
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    auto* l = c ? qobject_cast<QListWidget*>(c->widget) : nullptr;
    // Valid indexes run from 0 to count - 1; with 3 items, 3 is refused.
    if (!l || index < 0 || index >= l->count()) return false;
    l->item(index)->setSelected(selected);
    return true;
}

// The indexes come in list order, not in the order they were picked.
std::vector<int> SelectedListItems(Dlg dlg, int control) {
    std::vector<int> out;
    Running* run = Find(dlg);
    Ctl* c = run ? run->Find(control) : nullptr;
    auto* l = c ? qobject_cast<QListWidget*>(c->widget) : nullptr;
    if (!l) return out;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) out.push_back(i);
    return out;
}

std::string DialogFontFamily() {
    if (!qApp) return std::string();
    // QFontInfo tells which family was really found on this machine; the font itself would only
    // repeat the name asked for.
    return U(QFontInfo(DialogFont()).family());
}

void QueueDialogScript(int dialog_id, std::vector<DialogAction> actions) {
    // Scripts for one template are used in the order they were queued.
    D().scripts[dialog_id].push_back(std::move(actions));
}

std::vector<DialogRecord> TakeDialogRecords() {
    std::vector<DialogRecord> out;
    // The swap empties the store, so each record is handed out once.
    out.swap(D().records);
    return out;
}

// Drops the scripts not yet played and the records not yet taken.
void ClearDialogScript() {
    D().scripts.clear();
    D().records.clear();
}

} // namespace plat::host
