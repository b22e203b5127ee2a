// The later edition's lookup step and texts.
#include "engine/edition/edition.h"

#include <cstdio>

#include "engine/scenes/scn_title.h"
#include "engine/script/dbgwin.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/datafiles/kcap.h"

const char* const kLaterEditionTexts[EDN_TEXT_COUNT] = {
    "无法打开文件[%s]",           // EDN_LOAD_FAILED_NAME
    "无法打开文件[%s,%s]",        // EDN_LOAD_FAILED_DIR_NAME
    "找不到脚本文件。",           // EDN_SDT_NOT_SCRIPT
    "找不到脚本文件[%s\\%s]",     // EDN_SDT_MISSING
    "事件脚本命令代码不正确[%d]", // EDN_LNG_BAD_OPCODE
    "参数类型不正确[%d]",         // EDN_LNG_BAD_ARG_TYPE
};

int EDN_LookupPatchArchives(const char*, const char* name, FilBuffer& out) {
    // A higher number overrides a lower one; missing archives cost one failed open each.
    for (int n = 9; n >= 1; --n) {
        char archive[24];
        std::snprintf(archive, sizeof archive, "nolpa%d.pak", n);
        if (const int size = FIL_KcapLoad(archive, name, out)) return size;
    }
    return 0;
}

void EDN_SelectLaterEdition() {
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(EDN_LookupPatchArchives);
    EDN_SetTexts(kLaterEditionTexts);
    TXT_SetLaterEdition(true);
    SCN_SetTitleLaterEdition(1);
    DBG_SetScriptListingEnabled(0);
}
