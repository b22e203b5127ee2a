#include "tools/fontcreator/generator.h"
#include "engine/script/text/glyphmap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/system/debug.h"
#include "platform/system/files.h"

namespace glyphorn {

namespace {
std::string CutEntry(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        const uint8_t b = static_cast<uint8_t>(line[i]);
        const size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < line.size()) ? 2 : 1;
        if (i + len > kMaxEntryBytes) break;
        i += len;
    }
    return std::string(line.substr(0, i));
}

} // namespace

std::vector<std::string> SplitList(std::string_view bytes) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        out.push_back(CutEntry(bytes.substr(start, i - start)));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) out.push_back(CutEntry(bytes.substr(start)));
    return out;
}

bool ReadList(const std::string& path, std::vector<std::string>* entries, std::string* error) {
    // Regular files only (a FIFO or device in the list's place is refused rather than waited on); one
    // byte more than the limit is asked for, so a larger file shows.
    std::string data(kMaxListBytes + 1, '\0');
    const int64_t got = plat::ReadFileAt(path, 0, data.data(), data.size());
    if (got < 0) {
        *error = path + ": " + std::strerror(plat::LastErrorCode());
        return false;
    }
    if (static_cast<uint64_t>(got) > kMaxListBytes) {
        *error = path + ": 列表文件过大";
        return false;
    }
    data.resize(static_cast<size_t>(got));
    *entries = SplitList(data);
    if (entries->size() > kMaxListLines) {
        entries->clear();
        *error = path + ": 列表文件行数过多";
        return false;
    }
    return true;
}

void DrawPreviewText(TAAFontEx& renderer, std::string_view text, int passes, int x, int y) {
    Canvas* cv = renderer.GetCanvas();
    if (!cv) return;
    cv->FillRect(cv->ClipRect());
    cv->brush.style = BrushStyle::Clear;
    for (int i = 0; i < passes; ++i) renderer.TextOut(x, y, text);
    cv->brush.style = BrushStyle::Solid;
}

void PackRow(const Bitmap24& bmp, int y, int bytes, int pixels, uint8_t* out) {
    const uint8_t* row = bmp.Row(y);
    auto nib = [&](int x) -> int { return x < pixels && x < bmp.Width() ? 15 - row[x * 3 + 2] / 16 : 0; };
    for (int x = 0; x < bytes; ++x) out[x] = static_cast<uint8_t>(nib(2 * x) | nib(2 * x + 1) << 4);
}

void FitHalfGlyph(const Bitmap24& sheet, int pixels, int dx, Bitmap24& cell) {
    const int h = std::min(sheet.Height(), cell.Height());
    pixels = std::clamp(pixels, 0, cell.Width());
    for (int y = 0; y < cell.Height(); ++y)
        std::fill(cell.Row(y), cell.Row(y) + cell.Width() * 3, uint8_t{255});
    // The ink's columns: any sample that packs to a nibble above 0.
    int left = sheet.Width(), right = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = sheet.Row(y);
        for (int x = 0; x < sheet.Width(); ++x)
            if (row[x * 3 + 2] < 240) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    }
    if (right <= left || pixels <= 0) return;
    const int ink = right - left;
    auto put = [&](int x, int y, int red) {
        uint8_t* p = cell.Row(y) + x * 3;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(red);
    };
    if (ink <= pixels) {
        const int at = std::clamp((pixels - ink) / 2 + dx, 0, pixels - ink);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < ink; ++x) put(at + x, y, sheet.Row(y)[(left + x) * 3 + 2]);
        return;
    }
    // Narrowed: each cell column takes the mean darkness of the sheet columns it covers.
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = sheet.Row(y);
        for (int t = 0; t < pixels; ++t) {
            const int64_t from = int64_t(t) * ink, to = int64_t(t + 1) * ink; // in 1/pixels of a column
            int64_t dark = 0;
            for (int64_t x = from / pixels; x < (to + pixels - 1) / pixels; ++x) {
                const int64_t lo = std::max(from, x * pixels), hi = std::min(to, (x + 1) * pixels);
                dark += (255 - row[(left + x) * 3 + 2]) * (hi - lo);
            }
            put(t, y, 255 - static_cast<int>(dark / ink));
        }
    }
}

GenerateResult GenerateFontFile(int item, const std::string& folder, TAAFontEx& renderer, int passes, int dx,
                                int dy, const GenerateHooks& hooks) {
    GenerateResult res;
    if (item < 0 || item > 3) {
        res.message = "请选择一个生成的字库";
        return res;
    }
    const FontFileItem& f = kFontFiles[item];
    const std::filesystem::path dir(folder);
    std::vector<std::string> full, half;
    if (!ReadList((dir / kFullList).string(), &full, &res.message)) return res;
    if (!ReadList((dir / kHalfList).string(), &half, &res.message)) return res;
    if (full.empty() && half.empty()) {
        // No glyph to write: a font file without any would only look like success.
        res.message = (dir / kFullList).string() + ", " + (dir / kHalfList).string() + ": 列表文件是空的";
        return res;
    }

    const int c = f.cell, h = f.half_width, a = c / 2;
    const int half_pixels = FNT_HalfCellWidth(f.glyph_size, f.outline);
    const size_t header = f.outline > 0 ? 4 : 0;
    std::vector<uint8_t> out(header + full.size() * c * c / 2 + half.size() * c * h / 2);
    if (hooks.status) hooks.status("正在生成字库");
    for (size_t i = 0; i < header; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(f.outline) >> (8 * i));

    Canvas* const saved = renderer.GetCanvas();
    Bitmap24 work(c, c);
    work.GetCanvas().brush = Brush{kWhite, BrushStyle::Solid};
    if (saved) work.GetCanvas().font = saved->font;
    renderer.SetCanvas(&work.GetCanvas());
    renderer.OwnRandom().Seed(kGenerationSeed);
    renderer.SetMaskReuse(true);
    size_t pos = header;
    try {
        const size_t n = full.size();
        for (size_t j = 0; j < n; ++j) {
            if (hooks.pump) hooks.pump();
            DrawPreviewText(renderer, full[j], passes, dx, dy);
            for (int y = 0; y < c; ++y, pos += a) PackRow(work, y, a, c, out.data() + pos);
            if (hooks.progress) hooks.progress(static_cast<int>(j * 100 / n));
        }
        // Half-width entries are drawn on a wide sheet and then fitted into their cell (FitHalfGlyph).
        Bitmap24 sheet(3 * c, c);
        sheet.GetCanvas().brush = work.GetCanvas().brush;
        sheet.GetCanvas().font = work.GetCanvas().font;
        work.SetSize(h, c);
        for (const std::string& e : half) {
            if (hooks.pump) hooks.pump();
            renderer.SetCanvas(&sheet.GetCanvas());
            DrawPreviewText(renderer, e, passes, c, dy);
            // An outline file's glyphs are drawn `outline` pixels in from the cell's corner, so that the
            // plain glyph sits where the rim leaves room: that offset is the centred place.
            FitHalfGlyph(sheet, half_pixels, dx - f.outline, work);
            for (int y = 0; y < c; ++y, pos += h / 2) PackRow(work, y, h / 2, half_pixels, out.data() + pos);
        }
    } catch (...) {
        renderer.SetMaskReuse(false);
        renderer.SetCanvas(saved);
        throw;
    }
    renderer.SetMaskReuse(false);
    renderer.SetCanvas(saved);

    // Whole or nothing: a temporary file of a fresh name, created exclusively and never through a link,
    // then renamed over the old file (over the file a link the user placed names).
    const std::string target = (dir / f.file).string();
    if (!plat::WriteWholeFile(target, out.data(), out.size(), plat::PathMode::kTrusted,
                              plat::LinkRule::kWriteThrough)) {
        res.message = target + ": " + std::strerror(plat::LastErrorCode());
        return res;
    }
    if (hooks.status) hooks.status("完成");
    res.ok = true;
    return res;
}

} // namespace glyphorn
