/*
 * Measures and draws text by picking a list of installed faces through fontconfig and rasterising
 * characters with FreeType. Chain turns a logical font into that list, Measure derives scales and
 * baseline from its first face, and Load goes down the list for one character, leaving the result
 * in the glyph slot of the face it returns. TextExtent sums the advances; DrawText calls it to
 * size a scratch image, plots the glyphs there and blits that into the target. Opened faces and
 * lists are cached without a lock, so calls on one backend must not overlap.
 */
#include "tools/fontcreator/ft_backend.h"
#include "platform/codepage/codepage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

namespace glyphorn {

namespace {
// Fontconfig keeps its configuration for the rest of the process. It is not finalised at exit: the window's
// toolkit shares the library and still holds its caches then, which finalising would trip over.
void EnsureFontconfig() {
    // A function-local static is initialised once, so the constructor and the static Families can
    // both call this in either order.
    static const bool once = [] {
        FcInit();
        return true;
    }();
    (void)once;
}

constexpr int kMaxPixels = 4000; // sizes above this are refused (hostile heights)

// Code points of 936 bytes; bytes that form no character are dropped.
std::u32string Decode(std::string_view t) {
    std::u32string out;
    for (size_t i = 0; i < t.size();) {
        const uint8_t b = static_cast<uint8_t>(t[i]);
        // A lead byte and its follower form one big-endian code: B2 E2 becomes 0xB2E2, the
        // character 测.
        if (plat::cp::IsLeadByte(plat::cp::CodePage::k936, b) && i + 1 < t.size()) {
            const uint32_t code = static_cast<uint32_t>(b) << 8 | static_cast<uint8_t>(t[i + 1]);
            const int32_t ch = plat::cp::CharOf(plat::cp::CodePage::k936, code);
            if (ch >= 0) {
                out.push_back(static_cast<char32_t>(ch));
                i += 2;
                continue;
            }
            // Only the lead byte is skipped when the pair maps to nothing; the second byte is
            // looked at again and may be an ASCII character or start a pair itself.
            ++i;
            continue;
        }
        // Control bytes are dropped here, and so is a lead byte left alone at the end of the text.
        if (b >= 0x20 && b < 0x80) out.push_back(b);
        ++i;
    }
    return out;
}

// One candidate face of a chain. The two flags record which style the request wanted and the file
// lacks, so Load has to synthesise it.
struct FaceRef {
    std::string family;
    std::string file;
    int index = 0;
    bool embolden = false;
    bool slant = false;
    FcCharSet* charset = nullptr; // owned by the chain
};

struct Metrics {
    double scale_y = 0; // pixels per font unit
    double scale_x = 0;
    int ascent = 0;
    int descent = 0;
};
} // namespace

struct FreeTypeBackend::Impl {
    FT_Library lib = nullptr;
    // Keyed by file and index because one collection file can hold several faces. A null value
    // marks a file that failed to open, so it is not tried again for each character.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    using Key = std::tuple<std::string, bool, bool, int>;
    // Size is not in the key, so one list serves every height. Map nodes stay put when others are
    // added, which keeps the references returned by Chain valid.
    std::map<Key, std::vector<FaceRef>> chains;

    ~Impl() {
        for (auto& [k, chain] : chains)
            for (FaceRef& f : chain)
                if (f.charset) FcCharSetDestroy(f.charset);
        // Faces go before the library: FT_Done_FreeType frees the faces still open, and closing
        // one afterwards would touch freed memory.
        for (auto& [k, f] : faces) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }

    FT_Face Face(const FaceRef& r) {
        auto key = std::make_pair(r.file, r.index);
        if (auto it = faces.find(key); it != faces.end()) return it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(lib, r.file.c_str(), r.index, &f) != 0) f = nullptr;
        faces[key] = f;
        return f;
    }

    const std::vector<FaceRef>& Chain(const LogFont& lf) {
        const bool bold = lf.weight >= 600;
        Key key{lf.face, bold, lf.italic, lf.charset};
        if (auto it = chains.find(key); it != chains.end()) return it->second;
        // The entry is made before the query, so a font for which nothing is found is remembered
        // as an empty list, which callers take as nothing to draw.
        std::vector<FaceRef>& chain = chains[key];
        FcPattern* pat = FcPatternCreate();
        if (!lf.face.empty())
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(lf.face.c_str()));
        // Fontconfig has a weight scale of its own, so the logical weight is reduced to bold or
        // regular instead of being passed on.
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, lf.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (lf.charset == kCharsetGb2312)
            FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // FcFontSort expects a pattern that has been through both substitutions, the
        // configuration's rules first and then the defaults for what is still unset.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
        if (set) {
            for (int i = 0; i < set->nfont && chain.size() < 64; ++i) {
                FcPattern* m = set->fonts[i];
                FcChar8* file = nullptr;
                int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
                FcCharSet* cs = nullptr;
                if (FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch) continue;
                FcPatternGetInteger(m, FC_INDEX, 0, &index);
                FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(m, FC_SLANT, 0, &slant);
                FcPatternGetCharSet(m, FC_CHARSET, 0, &cs);
                FaceRef r;
                FcChar8* family = nullptr;
                if (FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch)
                    r.family = reinterpret_cast<const char*>(family);
                r.file = reinterpret_cast<const char*>(file);
                r.index = index;
                // A regular face returned for a bold request is thickened later; one that is
                // already demibold or heavier is left as it is. The slant flag follows the same
                // idea.
                r.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
                r.slant = lf.italic && slant == FC_SLANT_ROMAN;
                // The set belongs to the pattern, so the copy takes a reference that outlives
                // FcFontSetDestroy; the destructor of Impl gives it back.
                r.charset = cs ? FcCharSetCopy(cs) : nullptr;
                chain.push_back(std::move(r));
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pat);
        return chain;
    }

    // Metrics of the primary face for the logical font's size; ok false when nothing is usable.
    bool Measure(FT_Face f, const LogFont& lf, Metrics* m) {
        if (!f || lf.height == 0 || std::abs(lf.height) > kMaxPixels || std::abs(lf.width) > kMaxPixels)
            return false;
        const double upem = f->units_per_EM ? f->units_per_EM : 1000;
        double asc = f->ascender, desc = -f->descender;
        // FreeType marks a missing OS/2 table with version 0xFFFF. The Windows ascent and descent
        // are both positive below and above the baseline, unlike the face's descender, whose sign
        // is flipped above.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        if (asc + desc <= 0) {
            asc = upem * 0.8;
            desc = upem * 0.2;
        }
        // With ascent 1800, descent 600 and height 25, the ascent is 18.75, rounded to 19, and the
        // descent is the remaining 6. Taking the remainder keeps the sum exactly equal to the
        // height.
        if (lf.height > 0) {
            m->scale_y = lf.height / (asc + desc);
            m->ascent = static_cast<int>(std::lround(asc * m->scale_y));
            m->descent = lf.height - m->ascent;
        } else {
            // Here the height is the em alone: -20 with 2000 units per em gives 0.01, so the same
            // face gets 18 + 6 = 24 pixels, more than the 20 asked for.
            m->scale_y = -lf.height / upem;
            m->ascent = static_cast<int>(std::lround(asc * m->scale_y));
            m->descent = static_cast<int>(std::lround(desc * m->scale_y));
        }
        m->scale_x = m->scale_y;
        // A width sets the average character width and changes the horizontal scale only: 12 with
        // an average of 1000 units gives 0.012. Its sign is ignored.
        if (lf.width != 0) {
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
            const double avg = (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : upem / 2;
            m->scale_x = std::abs(lf.width) / avg;
        }
        return true;
    }

    // Loads the glyph of ch from the first face of the chain that has it, sized by m; nullptr when none.
    FT_Face Load(const std::vector<FaceRef>& chain, char32_t ch, const Metrics& m, bool render,
                 const FaceRef** used) {
        for (const FaceRef& r : chain) {
            // Asking the character set first avoids opening font files that cannot supply the
            // character.
            if (r.charset && !FcCharSetHasChar(r.charset, ch)) continue;
            FT_Face f = Face(r);
            if (!f) continue;
            const FT_UInt gi = FT_Get_Char_Index(f, ch);
            // Index 0 is the font's missing-glyph shape; moving on lets a later face supply the
            // character instead of drawing a box.
            if (gi == 0) continue;
            const double upem = f->units_per_EM ? f->units_per_EM : 1000;
            const FT_F26Dot6 w = static_cast<FT_F26Dot6>(std::lround(m.scale_x * upem * 64));
            const FT_F26Dot6 h = static_cast<FT_F26Dot6>(std::lround(m.scale_y * upem * 64));
            if (w <= 0 || h <= 0 || FT_Set_Char_Size(f, w, h, 72, 72) != 0) continue;
            // Embedded bitmaps are refused because the thickening and shearing below work on
            // outlines only.
            if (FT_Load_Glyph(f, gi, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) continue;
            if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                // The strength is in 1/64 pixel: at least one pixel, and 3072 / 24 = 128, or two
                // pixels, for a 48-pixel em. The glyph's advance is not changed by it.
                if (r.embolden) FT_Outline_Embolden(&f->glyph->outline, std::max<FT_Pos>(64, h / 24));
                if (r.slant) {
                    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000}; // about 12 degrees
                    FT_Outline_Transform(&f->glyph->outline, &shear);
                }
            }
            if (render && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) continue;
            if (used) *used = &r;
            return f;
        }
        return nullptr;
    }
};

FreeTypeBackend::FreeTypeBackend() : impl_(std::make_unique<Impl>()) {
    EnsureFontconfig();
    // A null library is what Ok reports, and what makes the measuring and drawing methods return
    // early.
    if (FT_Init_FreeType(&impl_->lib) != 0) impl_->lib = nullptr;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
FreeTypeBackend::~FreeTypeBackend() = default;

std::string FreeTypeBackend::FaceInUse(const LogFont& lf) {
    if (!impl_->lib) return {};
    const auto& chain = impl_->Chain(lf);
    return chain.empty() ? std::string() : chain.front().family;
}

bool FreeTypeBackend::Ok() const {
    return impl_->lib != nullptr;
}

Size FreeTypeBackend::TextExtent(const LogFont& lf, std::string_view text) {
    if (!impl_->lib) return Size{};
    const auto& chain = impl_->Chain(lf);
    if (chain.empty()) return Size{};
    Metrics m;
    if (!impl_->Measure(impl_->Face(chain.front()), lf, &m)) return Size{};
    int64_t w = 0;
    for (char32_t ch : Decode(text)) {
        FT_Face f = impl_->Load(chain, ch, m, false, nullptr);
        // Advances are in 1/64 pixel and rounded per character: 672 (10.5) becomes 11. DrawText
        // must move its pen by the same rule, or the text would not match its measured width.
        if (f) w += (f->glyph->advance.x + 32) >> 6;
    }
    return Size{static_cast<int>(std::min<int64_t>(w, 1 << 20)), m.ascent + m.descent};
}

void FreeTypeBackend::DrawText(const LogFont& lf, std::string_view text, int x, int y, GreyImage& target) {
    if (!impl_->lib) return;
    const auto& chain = impl_->Chain(lf);
    if (chain.empty()) return;
    Metrics m;
    if (!impl_->Measure(impl_->Face(chain.front()), lf, &m)) return;
    const Size ext = TextExtent(lf, text);
    if (ext.cx <= 0 || ext.cy <= 0) return;
    // Draw unrotated with a margin for overhangs, then lay it into the target rotated.
    const int margin = ext.cy;
    GreyImage img;
    // The sum is widened to 64 bits before multiplying, and a scratch image above 2^26 pixels is
    // not allocated; nothing is drawn then.
    if (static_cast<int64_t>(ext.cx + 2 * margin) * (ext.cy + 2 * margin) > (int64_t{1} << 26)) return;
    img.Reset(ext.cx + 2 * margin, ext.cy + 2 * margin);
    int pen = margin;
    const int base = margin + m.ascent;
    for (char32_t ch : Decode(text)) {
        FT_Face f = impl_->Load(chain, ch, m, true, nullptr);
        if (!f) continue;
        const FT_Bitmap& bm = f->glyph->bitmap;
        // FreeType counts bitmap_top upwards from the baseline while image rows run downwards,
        // hence the subtraction.
        const int left = pen + f->glyph->bitmap_left, top = base - f->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            // Rows hold eight pixels per byte, highest bit first: column 10 is bit 0x20 of byte 1.
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c)
                if (row[c >> 3] & (0x80 >> (c & 7)))
                    img.Plot(left + static_cast<int>(c), top + static_cast<int>(r), 255);
        }
        pen += static_cast<int>((f->glyph->advance.x + 32) >> 6);
    }
    // Escapement is in tenths of a degree, so 900 is a quarter turn.
    const double angle = lf.escapement * std::numbers::pi / 1800.0;
    // The margin shifts the drawing point; rotate the offset with it.
    const double c = std::cos(angle), s = std::sin(angle);
    // For a quarter turn with margin 20 this gives (-20, 20): the corner that lay up and left of
    // the drawing point now lies down and left of it.
    const double ox = -margin * c - margin * s, oy = margin * s - margin * c;
    if (angle == 0) {
        BlitRotated(img, 0, x - margin, y - margin, target);
        return;
    }
    // BlitRotated turns about the source's top-left; place that corner where the margin corner lands.
    BlitRotated(img, angle, x + static_cast<int>(std::lround(ox)), y + static_cast<int>(std::lround(oy)),
                target);
}

std::vector<std::string> FreeTypeBackend::Families() {
    EnsureFontconfig();
    // The set gives the sorted order and drops repeats; only the first family name of a font is
    // taken.
    std::set<std::string> names;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* fam = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return {names.begin(), names.end()};
}

} // namespace glyphorn
