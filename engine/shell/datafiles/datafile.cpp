// Data lookup: the chain of places FIL_LoadData searches, FIL_DataExists, and the edition's texts.
#include "engine/shell/datafiles/datafile.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/kcap.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

namespace {

// Finds game data by folder and name and loads it. FIL_LoadData runs an ordered list of steps, the
// loose file first, until one returns more than zero; FIL_DataExists has its own fixed order,
// archives first. Loose names are confined to the game folder, and a cache that tests can switch
// on remembers which of them opened until the file change count moves. Warnings take their wording
// from the edition's table where it has an entry, else from the texts below.
const char* const kBaseTexts[EDN_TEXT_COUNT] = {
    "ファイルが開けません[%s]",
    "ファイルが開けません[%s,%s]",
    "スクリプトファイルではありません。",
    "スクリプトファイルがありません[%s\\%s]",
    "イベントスクリプトの命令コードとして不適です[%d]",
    "引数タイプが不適です[%d]",
};
// Borrowed, not copied: the table must outlive its use and hold EDN_TEXT_COUNT entries, of which
// null ones fall back to the base text.
const char* const* g_editionTexts = nullptr;

// The loose file first, then any edition steps, then the archives.
std::vector<FilLookupStep>& Steps() {
    // Built at the first call, so a step can be inserted even while other sources' static objects
    // are being initialised.
    static std::vector<FilLookupStep> steps = {FIL_LookupLoose, FIL_LookupBaseArchive, FIL_LookupDirArchive,
                                               FIL_LookupPakDirArchive};
    return steps;
}
size_t g_editionSteps = 0; // steps inserted after the loose file

// Both parts must be non-null. "grp" and "a.bmp" give "grp\a.bmp".
std::string Join(const char* dir, const char* name) {
    return std::string(dir) + "\\" + name;
}

// What the look-ups found openable or not, while the harness keeps it (see FIL_KeepLookupsForTests).
struct KnownNames {
    // Guards opens and changes, and is held wherever keep is written.
    std::mutex lock;
    std::atomic<bool> keep{false}; // read without the lock: off, a look-up goes to the disk at once
    uint64_t changes = 0;          // plat::FileChangeCount() when the names were found
    std::unordered_map<std::string, bool> opens;
};
KnownNames& Known() {
    static KnownNames k;
    return k;
}

// 1 or 0 when the name is known to open or not, -1 when it is not known.
int KnownOpens(const std::string& name) {
    KnownNames& k = Known();
    if (!k.keep.load(std::memory_order_relaxed)) return -1;
    std::lock_guard<std::mutex> lock(k.lock);
    // Asked again under the lock, because keep may have been switched off since the first test.
    if (!k.keep) return -1;
    const uint64_t now = plat::FileChangeCount();
    // One change to the files drops every remembered name, since the count does not say which file
    // changed.
    if (k.changes != now) {
        k.opens.clear();
        k.changes = now;
    }
    auto it = k.opens.find(name);
    return it == k.opens.end() ? -1 : it->second ? 1 : 0;
}

void NoteOpens(const std::string& name, bool opens, uint64_t changesBefore) {
    KnownNames& k = Known();
    if (!k.keep.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(k.lock);
    // changesBefore was read before the disk was tried. If the count went from 7 to 8 meanwhile,
    // the answer may describe either state and is not kept.
    if (k.keep && k.changes == changesBefore && plat::FileChangeCount() == changesBefore)
        k.opens[name] = opens;
}

// Loads a loose file whose name comes from data: refused (as missing) when it would leave the game folder.
int LoadConfined(const std::string& name, FilBuffer& out) {
    out.Free();
    // Just a known failure (0) skips the disk; an unknown name (-1) and a known good one are both
    // loaded.
    if (!plat::IsConfinedName(name) || KnownOpens(name) == 0) return 0;
    return FIL_LoadFile(name.c_str(), out);
}

int ExistsConfined(const std::string& name) {
    const int known = KnownOpens(name);
    if (known >= 0) return known;
    const uint64_t before = plat::FileChangeCount();
    const bool opens = plat::FileExists(name, plat::PathMode::kConfined);
    NoteOpens(name, opens, before);
    return opens ? 1 : 0;
}

std::string Shown(const char* text) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, text ? text : "");
}

} // namespace

const char* EDN_Text(EdnTextId id) {
    if (id < 0 || id >= EDN_TEXT_COUNT) return "";
    if (g_editionTexts && g_editionTexts[id]) return g_editionTexts[id];
    return kBaseTexts[id];
}

void EDN_SetTexts(const char* const* table) {
    g_editionTexts = table;
}

int FIL_LookupLoose(const char* dir, const char* name, FilBuffer& out) {
    return LoadConfined(Join(dir, name), out);
}

// The folder is ignored, so the same name asked for under two folders finds the same entry.
int FIL_LookupBaseArchive(const char*, const char* name, FilBuffer& out) {
    return FIL_KcapLoad("nolpa.pak", name, out);
}

int FIL_LookupDirArchive(const char* dir, const char* name, FilBuffer& out) {
    return FIL_KcapLoad((std::string(dir) + ".pak").c_str(), name, out);
}

// For the folder "grp" this is "pak\grp.pak", while the step before it uses "grp.pak".
int FIL_LookupPakDirArchive(const char* dir, const char* name, FilBuffer& out) {
    return FIL_KcapLoad((std::string("pak\\") + dir + ".pak").c_str(), name, out);
}

// Closes whatever file held before, so a null name or a known failure leaves it closed.
bool FIL_OpenConfined(plat::ReadOnlyFile& file, const char* name) {
    file.Close();
    if (!name) return false;
    const std::string own(name);
    if (KnownOpens(own) == 0) return false;
    const uint64_t before = plat::FileChangeCount();
    const bool opens = file.Open(own, plat::PathMode::kConfined);
    NoteOpens(own, opens, before);
    return opens;
}

// Forgets the names when switching on as well as off, so answers from an earlier stretch never
// come back.
void FIL_KeepLookupsForTests(bool keep) {
    KnownNames& k = Known();
    std::lock_guard<std::mutex> lock(k.lock);
    k.keep = keep;
    k.opens.clear();
}

void FIL_ForgetLookupsForTests() {
    KnownNames& k = Known();
    std::lock_guard<std::mutex> lock(k.lock);
    k.opens.clear();
}

// Restores the steps, texts and cache but leaves the keep switch as it was. With changes at 0 the
// next look-up takes the current count.
void FIL_ResetDataLookupForTests() {
    FIL_ResetLookupSteps();
    g_editionTexts = nullptr;
    KnownNames& k = Known();
    std::lock_guard<std::mutex> lock(k.lock);
    k.opens.clear();
    k.changes = 0;
}

void FIL_InsertLookupStep(FilLookupStep step) {
    if (!step) return;
    std::vector<FilLookupStep>& steps = Steps();
    // Edition steps fill positions 1 to g_editionSteps, so they run in the order they were
    // inserted: loose file, first step, second step, base archive.
    steps.insert(steps.begin() + 1 + g_editionSteps, step);
    ++g_editionSteps;
}

void FIL_ResetLookupSteps() {
    Steps() = {FIL_LookupLoose, FIL_LookupBaseArchive, FIL_LookupDirArchive, FIL_LookupPakDirArchive};
    // Must go back to 0 together with the list, or the next insertion would land at the wrong
    // place or past the end.
    g_editionSteps = 0;
}

int FIL_LoadData(const char* dir, const char* name, FilBuffer& out) {
    // Emptied before any test, so a failed call never leaves the previous data in out.
    out.Free();
    if (!name) return 0;
    const char* noDir = EDN_Text(EDN_LOAD_FAILED_NAME);
    // Without a folder just the loose file is tried; the archives and edition steps are not
    // searched.
    if (!dir) {
        const int n = LoadConfined(name, out);
        const std::string shown = Shown(name);
        if (n == 0) {
            DBG_WarningOnce(0, noDir, shown.c_str());
        } else {
            DBG_WarningOnceClear(noDir, shown.c_str());
        }
        return n;
    }
    const char* withDir = EDN_Text(EDN_LOAD_FAILED_DIR_NAME);
    for (FilLookupStep step : Steps()) {
        const int n = step(dir, name, out);
        if (n > 0) {
            DBG_WarningOnceClear(withDir, Shown(dir).c_str(), Shown(name).c_str());
            return n;
        }
        // A step that failed may have left something in the buffer; the next one starts from an
        // empty one. A negative result counts as a miss too.
        out.Free();
    }
    DBG_WarningOnce(0, withDir, Shown(dir).c_str(), Shown(name).c_str());
    return 0;
}

// Non-zero means present: an archive hit passes on the value of FIL_KcapFind, a loose file gives
// 1. The places are written out here, so a change to the step list does not reach this function.
int FIL_DataExists(const char* dir, const char* name) {
    if (!name) return 0;
    if (!dir) return ExistsConfined(name);
    if (int i = FIL_KcapFind((std::string(dir) + ".pak").c_str(), name)) return i;
    if (int i = FIL_KcapFind((std::string("pak\\") + dir + ".pak").c_str(), name)) return i;
    if (int i = FIL_KcapFind("nolpa.pak", name)) return i;
    return ExistsConfined(Join(dir, name));
}
