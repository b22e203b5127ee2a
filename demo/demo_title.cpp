// The title's pictures and its extras' in "grp": the title picture and menu, the gallery's, replay list's and
// music room's screens, the demo's one event picture with its thumbnail, the replay's thumbnail, a gallery
// table with a row of the demo's own, and the test mode's samples and label font.
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/title_pictures.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (plat::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

bool DEMO_WriteTitle(const std::string& root) {
    const std::string grp = root + "/grp";
    for (const std::string& dir : {grp, root + "/fon"}) {
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            std::fprintf(stderr, "make_demo: cannot create %s\n", dir.c_str());
            return false;
        }
    }
    for (const auto& set : {tk::TitlePictures(), tk::ExtrasPictures(), tk::TestModePictures()})
        for (const auto& [name, bytes] : set)
            if (!Write(grp + "/" + name, bytes)) return false;
    char name[32];
    std::snprintf(name, sizeof name, "v%06d.tga", kDemoEventPicture);
    if (!Write(grp + "/" + name, tk::EventPicture("THE PARK AT NOON"))) return false;
    std::snprintf(name, sizeof name, "tv%06d.tga", kDemoEventPicture);
    if (!Write(grp + "/" + name, tk::GalleryThumbnail("THE PARK"))) return false;
    if (!Write(grp + "/th001000.tga", tk::GalleryThumbnail("REPLAY 1"))) return false;
    const std::string table =
        "# The demo's own row of the gallery, beside the engine's known ones.\n3 1040 1041\n";
    if (!Write(grp + "/gallery.txt", std::vector<uint8_t>(table.begin(), table.end()))) return false;
    tk::FontFileSpec font;
    font.size = 28, font.variant = 0, font.readable = true;
    if (!tk::WriteFontFiles(root + "/fon", font)) {
        std::fprintf(stderr, "make_demo: cannot write the size-28 font into %s/fon\n", root.c_str());
        return false;
    }
    return true;
}
