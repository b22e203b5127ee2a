// Data lookup: the chain of places FIL_LoadData searches, FIL_DataExists, and the edition's texts.
#include "engine/shell/datafiles/datafile.h"

#include <string>
#include <vector>

#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/kcap.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

namespace {

const char* const kBaseTexts[EDN_TEXT_COUNT] = {
    "ファイルが開けません[%s]",
    "ファイルが開けません[%s,%s]",
    "スクリプトファイルではありません。",
    "スクリプトファイルがありません[%s\\%s]",
    "イベントスクリプトの命令コードとして不適です[%d]",
    "引数タイプが不適です[%d]",
};
const char* const* g_editionTexts = nullptr;

// The loose file first, then any edition steps, then the archives.
std::vector<FilLookupStep>& Steps() {
    static std::vector<FilLookupStep> steps = {FIL_LookupLoose, FIL_LookupBaseArchive, FIL_LookupDirArchive,
                                               FIL_LookupPakDirArchive};
    return steps;
}
size_t g_editionSteps = 0; // steps inserted after the loose file

std::string Join(const char* dir, const char* name) {
    return std::string(dir) + "\\" + name;
}

// Loads a loose file whose name comes from data: refused (as missing) when it would leave the game folder.
int LoadConfined(const std::string& name, FilBuffer& out) {
    out.Free();
    if (!plat::IsConfinedName(name)) return 0;
    return FIL_LoadFile(name.c_str(), out);
}

int ExistsConfined(const std::string& name) {
    return plat::FileExists(name, plat::PathMode::kConfined) ? 1 : 0;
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

int FIL_LookupBaseArchive(const char*, const char* name, FilBuffer& out) {
    return FIL_KcapLoad("nolpa.pak", name, out);
}

int FIL_LookupDirArchive(const char* dir, const char* name, FilBuffer& out) {
    return FIL_KcapLoad((std::string(dir) + ".pak").c_str(), name, out);
}

int FIL_LookupPakDirArchive(const char* dir, const char* name, FilBuffer& out) {
    return FIL_KcapLoad((std::string("pak\\") + dir + ".pak").c_str(), name, out);
}

void FIL_InsertLookupStep(FilLookupStep step) {
    if (!step) return;
    std::vector<FilLookupStep>& steps = Steps();
    steps.insert(steps.begin() + 1 + g_editionSteps, step);
    ++g_editionSteps;
}

void FIL_ResetLookupSteps() {
    Steps() = {FIL_LookupLoose, FIL_LookupBaseArchive, FIL_LookupDirArchive, FIL_LookupPakDirArchive};
    g_editionSteps = 0;
}

int FIL_LoadData(const char* dir, const char* name, FilBuffer& out) {
    out.Free();
    if (!name) return 0;
    const char* noDir = EDN_Text(EDN_LOAD_FAILED_NAME);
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
        out.Free();
    }
    DBG_WarningOnce(0, withDir, Shown(dir).c_str(), Shown(name).c_str());
    return 0;
}

int FIL_DataExists(const char* dir, const char* name) {
    if (!name) return 0;
    if (!dir) return ExistsConfined(name);
    if (int i = FIL_KcapFind((std::string(dir) + ".pak").c_str(), name)) return i;
    if (int i = FIL_KcapFind((std::string("pak\\") + dir + ".pak").c_str(), name)) return i;
    if (int i = FIL_KcapFind("nolpa.pak", name)) return i;
    return ExistsConfined(Join(dir, name));
}
