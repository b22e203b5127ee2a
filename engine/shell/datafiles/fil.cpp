// File access over the platform's files and path resolver, file-name helpers, folder walks, copy and
// search jobs and the file dialogs.
#include "engine/shell/datafiles/fil.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "engine/shell/services/dbg.h"
#include "engine/shell/services/registry.h"
#include "platform/host/host.h"
#include "platform/system/files.h"
#include "platform/system/gcc_restrict.h"

// ---- the buffer -----------------------------------------------------------------------------------

void FilBuffer::FreeBytes::operator()(uint8_t* p) const {
    // Both Alloc and Assign take their memory from the C heap, so the deleter must be free; the
    // default delete[] of unique_ptr would not match.
    std::free(p);
}

bool FilBuffer::Alloc(size_t n) {
    Free();
    // calloc may return null for zero bytes, which the check below would read as a failure, so an
    // empty request is answered here as a success.
    if (n == 0) return true;
    auto* p = static_cast<uint8_t*>(std::calloc(n, 1));
    if (!p) return false;
    data_.reset(p);
    size_ = n;
    return true;
}

bool FilBuffer::Assign(const void* bytes, size_t n) {
    Free();
    if (n == 0) return true;
    // malloc is enough here because the copy overwrites every byte; Alloc needs calloc for its
    // promise of zeros.
    auto* p = static_cast<uint8_t*>(std::malloc(n));
    if (!p) return false;
    std::memcpy(p, bytes, n);
    data_.reset(p);
    size_ = n;
    return true;
}

// ---- whole and positioned file access -------------------------------------------------------------

namespace {

// Largest file FIL_LoadFile reads: its size must fit the int result.
constexpr uint64_t kLoadMax = 0x7FFFFFFFu;

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// Resolved path of a name the engine itself writes (empty when refused).
std::string Resolve(const std::string& name) {
    auto r = plat::ResolvePath(name);
    return r ? *r : std::string();
}

// An empty name still gets the separator: JoinPath("src", "") gives "src/", which is how
// CollectTree lists the top folder while rel is empty. An empty folder returns the name alone, so
// nothing turns into an absolute path.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return IsSep(folder.back()) ? folder + name : folder + "/" + name;
}

} // namespace

int FIL_LoadFile(const char* name, FilBuffer& out) {
    out.Free();
    if (!name) return 0;
    plat::ReadOnlyFile f;
    if (!f.Open(name)) return 0;
    const uint64_t size = f.Size();
    // Checked before allocating, since the size is returned as an int and a larger one would not
    // survive the cast at the end.
    if (size == 0 || size > kLoadMax) return 0;
    if (!out.Alloc(size_t(size))) return 0;
    uint64_t got = 0;
    // One ReadAt may deliver less than asked, so reading goes on from the bytes already held. An
    // error or an early end of file (r <= 0) leaves the loop; without that break it would never
    // finish.
    while (got < size) {
        const int64_t r = f.ReadAt(got, out.data() + got, size_t(size - got));
        if (r <= 0) break;
        got += uint64_t(r);
    }
    if (got != size) DBG_Print("ファイルサイズと読みこみサイズが違うなり、何ゆえ？\n");
    return static_cast<int>(size);
}

int FIL_ReadFile(const char* name, void* buf, int n) {
    return FIL_ReadAt(name, buf, 0, n);
}

int FIL_ReadAt(const char* name, void* buf, int64_t offset, int n) {
    // The signs are tested before the casts: an offset of -1 would become a huge unsigned
    // position, and a negative n a huge length.
    if (!name || !buf || n <= 0 || offset < 0) return 0;
    const int64_t r = plat::ReadFileAt(name, uint64_t(offset), buf, size_t(n));
    return r < 0 ? 0 : static_cast<int>(r);
}

int FIL_WriteFile(const char* name, const void* buf, int n) {
    // A null buffer is accepted only together with n 0. In that case the result is 0 whether or
    // not the write succeeded, so callers cannot read success from it.
    if (!name || n < 0 || (!buf && n > 0)) return 0;
    return plat::WriteWholeFile(name, buf, size_t(n)) ? n : 0;
}

int FIL_WriteAt(const char* name, const void* buf, int64_t offset, int n) {
    if (!name || n < 0 || offset < 0 || (!buf && n > 0)) return 0;
    return plat::WriteFileAt(name, uint64_t(offset), buf, size_t(n)) ? n : 0;
}

int FIL_AppendFile(const char* name, const void* buf, int n) {
    if (!name || n < 0 || (!buf && n > 0)) return 0;
    return plat::AppendToFile(name, buf, size_t(n)) ? n : 0;
}

int FIL_Exists(const char* name) {
    return name && plat::FileExists(name) ? 1 : 0;
}

int FIL_DeleteFile(const char* name) {
    if (!name) return 0;
    auto a = plat::GetFileAttributes(name);
    if (!a || a->directory) return 0;
    return plat::DeleteFile(name) ? 1 : 0;
}

// ---- file names -----------------------------------------------------------------------------------

const char* FIL_GetExt(const char* name) {
    if (!name) return nullptr;
    // The result points into name itself and lives only as long as that text. "a.tar.gz" gives
    // "gz", and ".cfg" gives nullptr because its only dot comes first.
    const char* dot = std::strrchr(name, '.');
    return (dot && dot != name) ? dot + 1 : nullptr;
}

int FIL_ChangeExt(std::string& target, const char* source, const char* ext) {
    if (source) target = source;
    const size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot == 0) return 0;
    // The dot itself is kept: "a.sdt" with ext "bin" has its dot at 1, is cut to "a." and becomes
    // "a.bin". A null ext leaves "a.".
    target.resize(dot + 1);
    if (ext) target += ext;
    return 1;
}

const char* FIL_GetFileName(const char* path) {
    if (!path) return nullptr;
    const char* last = nullptr;
    for (const char* p = path; *p; p++)
        if (IsSep(*p)) last = p;
    // A path ending in a separator gives an empty string, not nullptr; nullptr means that no
    // separator was found, so a caller with a bare name must fall back to path itself.
    return last ? last + 1 : nullptr;
}

int FIL_CutFileName(std::string& buffer, const char* path) {
    if (path) buffer = path;
    const size_t sep = buffer.find_last_of("\\/");
    if (sep == std::string::npos) return 0;
    buffer.resize(sep);
    return 1;
}

int FIL_SplitPath(FilPath* rec, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is formatted into its own string before rec is cleared, so the arguments may point
    // at strings inside the same rec. Clearing first would destroy them.
    const std::string path = DBG_FormatV(4095, format, args);
    va_end(args);
    *rec = FilPath{};
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        rec->drive = path.substr(0, 2);
        pos = 2;
    }
    // For "C:\pak\a.sdt" the drive takes 2 characters and the last separator is at 6, so dir is
    // the 5 characters "\pak\" and the file part starts at 7. It then splits into "a" and ".sdt".
    const size_t sep = path.find_last_of("\\/");
    if (sep != std::string::npos && sep >= pos) {
        rec->dir = path.substr(pos, sep + 1 - pos);
        pos = sep + 1;
    }
    const std::string file = path.substr(pos);
    // The dot is sought in the file part only, so a dot in a folder name is never taken for an
    // extension. Unlike in FIL_GetExt, a leading dot counts: ".cfg" gives an empty name and the
    // extension ".cfg".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        rec->name = file;
    } else {
        rec->name = file.substr(0, dot);
        rec->ext = file.substr(dot);
    }
    rec->driveDir = rec->drive + rec->dir;
    rec->nameExt = rec->name + rec->ext;
    return 1;
}

// ---- folder trees ---------------------------------------------------------------------------------

namespace {

// Deletes the tree below an already resolved folder; links are removed as links.
int DeleteTree(const std::string& folder) {
    auto list = plat::ListDirectory(folder);
    if (list) {
        for (const plat::DirEntry& e : *list) {
            const std::string path = JoinPath(folder, e.name);
            // A link to a folder takes the DeleteFile branch; descending into it would delete
            // files outside the tree.
            if (e.attributes.directory && !e.attributes.symlink) {
                // A failure is reported but does not stop the loop, so the remaining entries are
                // still deleted. The return value depends only on whether this folder itself could
                // be removed at the end.
                if (!DeleteTree(path)) DBG_Warning(0, "フォルダ[%s]が削除できません。", path.c_str());
            } else if (!plat::DeleteFile(path)) {
                DBG_Warning(0, "ファイル[%s]が削除できません。", path.c_str());
            }
        }
    }
    return plat::RemoveDirectory(folder) ? 1 : 0;
}

// Creates a folder and any missing parents (names as the engine writes them).
bool MakeFolders(const std::string& folder) {
    if (folder.empty() || plat::DirectoryExists(folder)) return true;
    const size_t sep = folder.find_last_of("\\/");
    // Parents are made first: "a/b/c" recurses to "a", then creates "a/b" and finally "a/b/c". The
    // test sep > 0 ends the recursion at a leading separator, where no parent name is left.
    if (sep != std::string::npos && sep > 0 && !MakeFolders(folder.substr(0, sep))) return false;
    return plat::CreateDirectory(folder);
}

// Lists the files below folder (relative paths with "/"), creating the matching folders below target.
// Links are skipped (never followed). False when a folder cannot be listed or created.
bool CollectTree(const std::string& folder, const std::string& target, const std::string& rel,
                 std::vector<std::string>& files) {
    auto list = plat::ListDirectory(JoinPath(folder, rel));
    if (!list) return false;
    bool ok = true;
    for (const plat::DirEntry& e : *list) {
        const std::string r = rel.empty() ? e.name : rel + "/" + e.name;
        if (e.attributes.symlink) continue;
        if (e.attributes.directory) {
            // When a folder cannot be made, its whole subtree is left out of the list, but its
            // siblings are still collected.
            if (!MakeFolders(JoinPath(target, r))) {
                ok = false;
                continue;
            }
            // The recursive call stands on the left of && so that it runs even when ok is already
            // false; swapped, one failure would skip all later subfolders.
            ok = CollectTree(folder, target, r, files) && ok;
        } else if (e.attributes.regular) {
            files.push_back(r);
        }
    }
    return ok;
}

} // namespace

int FIL_DeleteFolder(const char* folder) {
    if (!folder || !*folder) return 0;
    // The name is resolved once here; DeleteTree builds every deeper path from this result and the
    // listed names.
    const std::string path = Resolve(folder);
    if (path.empty()) return 0;
    auto a = plat::GetFileAttributes(path);
    if (!a || !a->directory) return 0;
    return DeleteTree(path);
}

int FIL_CopyFolder(const char* source, const char* target, int failIfExists) {
    FilCopyJob job;
    if (!FIL_CopyJobInit(source, target, failIfExists, &job)) return 0;
    while (FIL_CopyJobStep(&job)) {
    }
    // failed also counts an incomplete listing from FIL_CopyJobInit, so the result can be 0
    // although every listed file was copied.
    return job.failed == 0 ? 1 : 0;
}

int FIL_CopyJobInit(const char* source, const char* target, int failIfExists, FilCopyJob* job) {
    *job = FilCopyJob{};
    if (!source || !target) return 0;
    job->source = Resolve(source);
    job->target = target;
    job->failIfExists = failIfExists;
    if (job->source.empty() || !plat::DirectoryExists(job->source)) return 0;
    if (!MakeFolders(job->target)) return 0;
    // The target is resolved after MakeFolders, when the folder exists, and the listing and each
    // later step build on this stored path.
    job->target = Resolve(target);
    // The whole list is gathered before the first file is copied. A partial listing adds one
    // failure, however many folders were missed, and the job still starts with what was found.
    if (!CollectTree(job->source, job->target, "", job->files)) job->failed++;
    return 1;
}

int FIL_CopyJobStep(FilCopyJob* job) {
    if (job->next >= job->files.size()) return 0;
    // next moves on before the copy is tried, so a failing file is counted once and not retried.
    // The step returns 1 for it as well; callers tell the outcome from failed, or from current
    // being empty.
    const std::string& rel = job->files[job->next++];
    const std::string to = JoinPath(job->target, rel);
    if (plat::CopyFile(JoinPath(job->source, rel), to, job->failIfExists != 0)) {
        job->copied++;
        job->current = rel;
        DBG_Print("%s\n", to.c_str());
    } else {
        job->failed++;
        job->current.clear();
    }
    return 1;
}

// ---- search ---------------------------------------------------------------------------------------

namespace {

// Folds ASCII letters only, independent of the locale; all other bytes must match exactly.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Matches byte by byte, going back only to the latest "*". For "*.sdt" and "a.b.sdt" the first dot
// matches, "s" fails against "b", and the star takes in one more byte at a time until the second
// dot fits. Earlier stars need no retry, since their shortest match leaves the most text for the
// rest.
bool Match(const char* p, const char* s) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        // "*" is kept out of the literal comparison; otherwise a "*" in the name would use up the
        // wildcard as a plain character.
        if (*p == '?' || (*p && *p != '*' && Lower(*p) == Lower(*s))) {
            p++;
            s++;
        } else if (*p == '*') {
            star = p++;
            resume = s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') p++;
    return *p == '\0';
}

bool PushLevel(FilFind* find, const std::string& folder) {
    // The current folder is listed as "." but stored as empty, so that its matches carry no folder
    // prefix.
    auto list = plat::ListDirectory(folder.empty() ? std::string(".") : folder);
    if (!list) return false;
    FilFind::Level level;
    level.folder = folder;
    for (const plat::DirEntry& e : *list) {
        FilFindData d;
        d.folder = folder;
        d.name = e.name;
        // A link to a folder counts as no folder, so FIL_FindNext does not descend into it and
        // cannot be led round in a circle.
        d.isDir = e.attributes.directory && !e.attributes.symlink;
        d.size = int64_t(e.attributes.size);
        d.writeTime = e.attributes.mtimeNs / 1000000000;
        level.entries.push_back(std::move(d));
    }
    find->levels.push_back(std::move(level));
    return true;
}

} // namespace

int FIL_MatchPattern(const char* pattern, const char* name) {
    if (!pattern || !name) return 0;
    // Match would demand a real dot and refuse "README", so this one pattern is answered
    // beforehand.
    if (std::strcmp(pattern, "*.*") == 0) return 1;
    return Match(pattern, name) ? 1 : 0;
}

int FIL_FindInit(const char* pathWithPattern, int withSubdirs, FilFind* find) {
    *find = FilFind{};
    if (!pathWithPattern) return 0;
    const std::string path = pathWithPattern;
    const size_t sep = path.find_last_of("\\/");
    std::string folder;
    if (sep == std::string::npos) {
        find->pattern = path;
    } else {
        find->pattern = path.substr(sep + 1);
        // For "/name" the part before the separator is empty, which the test below would take for
        // a refused name, so the root is set directly.
        folder = sep == 0 ? std::string("/") : Resolve(path.substr(0, sep));
        if (folder.empty()) return 0;
        // FIL_FindNext joins folder and name without adding a separator, so the folder must end in
        // one.
        if (folder.back() != '/') folder += '/';
    }
    // GCC 12 reads this inlined assignment as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    if (find->pattern.empty()) find->pattern = "*";
    ORR_GCC_RESTRICT_ON
    find->withSubdirs = withSubdirs;
    // The result is ignored on purpose: when the listing fails no level is pushed, and the first
    // FIL_FindNext returns 0.
    PushLevel(find, folder);
    return 1;
}

int FIL_FindNext(FilFind* find) {
    while (!find->levels.empty()) {
        FilFind::Level& level = find->levels.back();
        if (level.next >= level.entries.size()) {
            find->levels.pop_back();
            continue;
        }
        // The entry is copied and next advanced before PushLevel, which may reallocate levels and
        // leave the level reference dangling. Do not use level after that call.
        FilFindData d = level.entries[level.next++];
        // The subfolder is queued before its name is tested, so files inside are found even when
        // the folder does not match. A matching folder is returned ahead of its contents.
        if (d.isDir && find->withSubdirs) PushLevel(find, d.folder + d.name + "/");
        if (FIL_MatchPattern(find->pattern.c_str(), d.name.c_str())) {
            find->data = std::move(d);
            return 1;
        }
    }
    return 0;
}

// ---- file dialogs ---------------------------------------------------------------------------------

namespace {

std::string g_dialogDir;
std::string g_dialogExt;
std::string g_chosen;

} // namespace

void FIL_ResetDialogsForTests() {
    g_dialogDir.clear();
    g_dialogExt.clear();
    g_chosen.clear();
}

namespace {

// "desc|patterns|desc|patterns" to the host's "desc (patterns);;..." with patterns separated by spaces.
std::string HostFilter(const char* filter) {
    // "Scripts|*.sdt;*.txt|All|*.*" becomes "Scripts (*.sdt *.txt);;All (*.*)".
    if (!filter) return std::string();
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = filter; *p; p++) {
        if (*p == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    parts.push_back(cur);
    std::string out;
    // Only full pairs are used; a last description without patterns, or the empty part after a
    // closing "|", is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string pats = parts[i + 1];
        for (char& c : pats)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + pats + ")";
    }
    return out;
}

plat::host::FileDialogRequest Request(uintptr_t owner, const char* filter) {
    plat::host::FileDialogRequest req;
    req.owner = static_cast<plat::host::Wnd>(owner);
    req.folder = g_dialogDir;
    req.filter = HostFilter(filter);
    req.default_ext = g_dialogExt;
    // The dot is removed in the request only; FIL_GetDialogExt still returns the extension as it
    // was set.
    if (!req.default_ext.empty() && req.default_ext[0] == '.') req.default_ext.erase(0, 1);
    return req;
}

// Runs fn with "SoftWare\<keyName>" as the registry's current key, then restores the previous key.
template <typename Fn> void WithDialogKey(const char* keyName, Fn fn) {
    // Held as an own string, so the old key is still at hand after the current one has been
    // changed.
    const std::string previous = SYS_GetRegKey();
    SYS_SetRegKeySoftware(keyName ? keyName : "");
    fn();
    SYS_SetRegKey(previous.c_str());
}

} // namespace

void FIL_SetDialogDir(const char* path, int cutFileName) {
    g_dialogDir = path ? path : "";
    // The null path makes FIL_CutFileName work in place on the text just stored.
    if (cutFileName) FIL_CutFileName(g_dialogDir, nullptr);
}

void FIL_SetDialogExt(const char* ext) {
    g_dialogExt = ext ? ext : "";
}

const char* FIL_GetDialogDir() {
    return g_dialogDir.c_str();
}
const char* FIL_GetDialogExt() {
    return g_dialogExt.c_str();
}

void FIL_LoadDialogDirs(const char* keyName) {
    WithDialogKey(keyName, [] {
        char text[260];
        // Each value is taken over only when its read reports 0; otherwise the setting in memory
        // stays as it was.
        if (SYS_RegReadString("defdir", text, sizeof text) == 0) g_dialogDir = text;
        if (SYS_RegReadString("defext", text, sizeof text) == 0) g_dialogExt = text;
    });
}

void FIL_SaveDialogDirs(const char* keyName) {
    WithDialogKey(keyName, [] {
        SYS_RegWriteString("defdir", g_dialogDir.c_str());
        SYS_RegWriteString("defext", g_dialogExt.c_str());
    });
}

const char* FIL_ChooseOpenFile(uintptr_t owner, const char* filter) {
    auto r = plat::host::OpenFileDialog(Request(owner, filter));
    if (!r) return nullptr;
    // Open and save dialogs share this string, so a returned pointer holds only until the next
    // successful choice; callers that need the path longer must copy it. A cancelled dialog leaves
    // it unchanged.
    g_chosen = *r;
    return g_chosen.c_str();
}

const char* FIL_ChooseSaveFile(uintptr_t owner, const char* filter) {
    auto r = plat::host::SaveFileDialog(Request(owner, filter));
    if (!r) return nullptr;
    g_chosen = *r;
    return g_chosen.c_str();
}

int FIL_ChooseFolder(uintptr_t owner, std::string& path) {
    plat::host::FileDialogRequest req;
    req.owner = static_cast<plat::host::Wnd>(owner);
    // Starts from the caller's path, not from the folder shared by the other two dialogs, and
    // leaves path untouched when nothing is chosen.
    req.folder = path;
    auto r = plat::host::FolderDialog(req);
    if (!r) return 0;
    path = *r;
    return 1;
}
