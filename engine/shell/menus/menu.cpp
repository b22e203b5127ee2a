/*
 * Keeps an editable copy of the main menu as a flat list of rows, in which a popup is a begin row,
 * its contents and an end row. Each change goes into the rows first and then to the bound window,
 * if there is one. Marks, grey states and texts are sent for a single item, while changes to the
 * set of rows replace the whole menu through Rebuild. Marks and grey states of commands without an
 * item are kept in a separate map, so they can be set and asked for in the same way.
 */
#include "engine/shell/menus/menu.h"

#include <algorithm>
#include <map>

#include "engine/shell/menus/resources.h"

namespace host = plat::host;
using Entry = host::MenuEntry;

namespace {

struct State {
    bool checked = false;
    bool greyed = false;
};

struct Model {
    std::vector<Entry> rows;
    std::map<int32_t, State> loose; // commands without an item
    host::Wnd wnd = host::kNoWnd;
    bool loaded = false;
};

// Fills the rows on first use, so no call has to come first. The rows are a copy; edits leave the
// resource table as it was.
Model& M() {
    static Model m;
    if (!m.loaded) {
        m.rows = APP_MainMenuTable();
        m.loaded = true;
    }
    return m;
}

// Gives the first item row with this command. The pointer is into the vector, so it must not be
// used after rows are inserted, erased or reloaded.
Entry* Find(int32_t command) {
    for (Entry& e : M().rows)
        if (e.kind == Entry::Item && e.command == command) return &e;
    return nullptr;
}

std::ptrdiff_t IndexOf(int32_t command) {
    auto& rows = M().rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == Entry::Item && rows[i].command == command) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Does nothing while no window is bound; MNU_Bind catches up by calling this with the rows as they
// then stand.
void Rebuild() {
    if (M().wnd != host::kNoWnd) host::ReplaceMenu(M().wnd, M().rows);
}

Entry MakeItem(int32_t command, const std::string& text) {
    Entry e;
    e.kind = Entry::Item;
    e.command = command;
    e.text = text;
    return e;
}

} // namespace

void MNU_Load() {
    Model& m = M();
    m.rows = APP_MainMenuTable();
    m.loose.clear();
    Rebuild();
}

void MNU_ResetForTests() {
    Model& m = M();
    // Unbinds without a Rebuild, so the window bound until now keeps the bar it has.
    m.wnd = host::kNoWnd;
    m.rows = APP_MainMenuTable();
    m.loose.clear();
}

void MNU_Bind(host::Wnd wnd) {
    M().wnd = wnd;
    Rebuild();
}

host::Wnd MNU_BoundWindow() {
    return M().wnd;
}

// A reference to the live rows: later edits show through it, and its iterators do not survive an
// insert or erase.
const std::vector<Entry>& MNU_Entries() {
    return M().rows;
}

void MNU_Check(int32_t command, bool checked) {
    if (Entry* e = Find(command)) {
        e->checked = checked;
        if (M().wnd) host::SetMenuItemChecked(M().wnd, command, checked);
    } else {
        // Creates the state on first use. It is not carried over to an item inserted later for
        // this command, and it answers again once that item is deleted.
        M().loose[command].checked = checked;
    }
}

void MNU_Grey(int32_t command, bool greyed) {
    if (Entry* e = Find(command)) {
        e->grayed = greyed;
        if (M().wnd) host::SetMenuItemEnabled(M().wnd, command, !greyed);
    } else {
        M().loose[command].greyed = greyed;
    }
}

bool MNU_IsChecked(int32_t command) {
    if (const Entry* e = Find(command)) return e->checked;
    auto it = M().loose.find(command);
    return it != M().loose.end() && it->second.checked;
}

bool MNU_IsGreyed(int32_t command) {
    if (const Entry* e = Find(command)) return e->grayed;
    auto it = M().loose.find(command);
    return it != M().loose.end() && it->second.greyed;
}

bool MNU_HasItem(int32_t command) {
    return Find(command) != nullptr;
}

std::optional<std::string> MNU_Text(int32_t command) {
    if (const Entry* e = Find(command)) return e->text;
    return std::nullopt;
}

bool MNU_SetText(int32_t command, const std::string& text) {
    Entry* e = Find(command);
    if (!e) return false;
    e->text = text;
    if (M().wnd) host::SetMenuItemText(M().wnd, command, text);
    return true;
}

bool MNU_Replace(int32_t command, int32_t newCommand, const std::string& text) {
    Entry* e = Find(command);
    // Keeping the same command is allowed and just builds the item anew; a different one must not
    // have an item yet, since lookups find only the first. The new row does not inherit the old
    // mark or grey state.
    if (!e || (newCommand != command && Find(newCommand))) return false;
    *e = MakeItem(newCommand, text);
    Rebuild();
    return true;
}

bool MNU_InsertBefore(int32_t before, int32_t newCommand, const std::string& text) {
    const std::ptrdiff_t i = IndexOf(before);
    if (i < 0 || Find(newCommand)) return false;
    M().rows.insert(M().rows.begin() + i, MakeItem(newCommand, text));
    Rebuild();
    return true;
}

bool MNU_Delete(int32_t command) {
    const std::ptrdiff_t i = IndexOf(command);
    if (i < 0) return false;
    M().rows.erase(M().rows.begin() + i);
    Rebuild();
    return true;
}

bool MNU_InsertPopupBefore(int32_t before, const std::string& caption,
                           const std::vector<std::pair<int32_t, std::string>>& items) {
    const std::ptrdiff_t i = IndexOf(before);
    if (i < 0) return false;
    // Checked before any row is built, so a clash leaves the menu untouched.
    for (const auto& [command, text] : items)
        if (Find(command)) return false;
    std::vector<Entry> rows;
    Entry begin;
    begin.kind = Entry::PopupBegin;
    begin.text = caption;
    rows.push_back(begin);
    for (const auto& [command, text] : items) rows.push_back(MakeItem(command, text));
    Entry end;
    end.kind = Entry::PopupEnd;
    rows.push_back(end);
    // Goes in as one block, so begin and end stay paired. Two items make four rows: put before row
    // 5, they take 5 to 8 and the old row moves to 9.
    M().rows.insert(M().rows.begin() + i, rows.begin(), rows.end());
    Rebuild();
    return true;
}
