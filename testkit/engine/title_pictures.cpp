/*
 * Draws labelled pictures on PixelCanvas and returns each set as pairs of file name and encoded
 * bytes; nothing is written to disk here. Four-channel canvases are encoded as TGA and one-channel
 * ones as BMP, while three-channel ones use either. Screen and Sheet serve several sets, and the
 * remaining pictures are drawn where they are listed. Sizes and cell positions are fixed numbers
 * that have to agree with the rectangles the screens cut.
 */
#include "testkit/engine/title_pictures.h"

#include <cstdint>
#include <cstdio>

#include "testkit/engine/pixel_canvas.h"

namespace tk {
namespace {

using Canvas = PixelCanvas;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{24, 28, 48};
// Face and edge colours are indexed by look: 0 normal, 1 under the cursor, 2 pressed. The pressed
// face is light, so its label is drawn in kInk instead of white.
constexpr Rgb kFace[3] = {{70, 90, 150}, {110, 140, 220}, {200, 170, 80}};
constexpr Rgb kEdge[3] = {{30, 40, 80}, {230, 240, 255}, {255, 240, 160}};

ImageBytes Screen(const std::string& label, Rgb top, Rgb bottom, int height = 600) {
    Canvas c(800, height, 3);
    c.Gradient(top, bottom);
    c.Text(24, 24, 4, label, kWhite);
    return c.Tga();
}

// Menu items: rows of 32, main menu 0-4 then extras 5-9, looks at x 0, 188, 376; the emblem at (564, 0).
ImageBytes MenuSheet() {
    // Three looks of 188 make 564 columns and the emblem adds 177, giving 741; ten rows of 32 give
    // 320.
    Canvas c(741, 320, 4);
    const char* labels[10] = {"NEW GAME", "LOAD",       "SIDE OPTION", "EXTRAS", "EXIT",
                              "GALLERY",  "MUSIC ROOM", "REPLAY",      "",       "BACK"};
    // Row 8 has an empty label but still gets its boxes, which keeps BACK in row 9 at y 288.
    for (int i = 0; i < 10; i++)
        for (int look = 0; look < 3; look++) {
            c.Box(look * 188, i * 32, 188, 32, kFace[look], kEdge[look], 230);
            c.Centred(look * 188, i * 32, 188, 32, 3, labels[i], look == 2 ? kInk : kWhite);
        }
    c.Box(564, 0, 177, 68, {180, 60, 60}, {255, 220, 120});
    c.Centred(564, 0, 177, 68, 4, "ORRISEN", kWhite);
    return c.Tga();
}

// Labels `rows` rows with the prefix and the row number from 0. The caller has to pass an h of at
// least rows * rowH, as in 40 * 24 = 960 for the titles.
ImageBytes Sheet(int w, int h, int rows, int rowH, const char* prefix, Rgb colour) {
    Canvas c(w, h, 4);
    for (int r = 0; r < rows; r++) {
        char label[32];
        std::snprintf(label, sizeof label, "%s %d", prefix, r);
        // Leaves equal space above and below ten pixel rows: 7 in a row of 24, 11 in a row of 32.
        c.Text(4, r * rowH + (rowH - 10) / 2, 2, label, colour);
    }
    return c.Tga();
}

} // namespace

NamedPictures TitlePictures() {
    Canvas black(800, 600, 3);
    Canvas mask(800, 600, 1);
    // A left-to-right ramp, one column at a time: x 0 gives 0, x 400 gives 127 and x 799 gives
    // 255. One-channel canvases take their value in the first colour component.
    for (int x = 0; x < 800; x++) mask.Fill(x, 0, 1, 600, {x * 255 / 799, 0, 0});
    Canvas title(800, 600, 3);
    title.Gradient({40, 30, 90}, {200, 120, 160});
    title.Centred(0, 120, 800, 120, 12, "ORRISEN", kWhite);
    return {
        {"black.bmp", black.Bmp()}, {"t0000.tga", Screen("", {10, 10, 30}, {40, 20, 60})},
        {"t0001.tga", title.Tga()}, {"t0010.tga", MenuSheet()},
        {"f0052.bmp", mask.Bmp()},
    };
}

ImageBytes GalleryThumbnail(const std::string& label) {
    Canvas c(160, 120, 3);
    c.Box(0, 0, 160, 120, {90, 120, 90}, {220, 230, 200});
    c.Centred(0, 0, 160, 120, 2, label, kWhite);
    return c.Tga();
}

ImageBytes EventPicture(const std::string& label, int height) {
    return Screen(label, {120, 80, 40}, {40, 60, 120}, height);
}

NamedPictures ExtrasPictures() {
    Canvas locked(160, 120, 3);
    locked.Box(0, 0, 160, 120, {40, 40, 50}, {80, 80, 90});
    locked.Centred(0, 0, 160, 120, 3, "LOCKED", {120, 120, 130});
    Canvas bar(184, 28, 4);
    bar.Fill(0, 0, 184, 28, {255, 255, 255}, 70);
    Canvas marker(12, 12, 4);
    marker.Fill(0, 0, 12, 12, {250, 200, 60});
    Canvas names(640, 200, 4);
    // Four columns of ten names, filled downwards in cells of 160 x 20: track 37 is in column 3,
    // row 7, with its text at (484, 145).
    for (int n = 0; n < 40; n++) {
        char label[24];
        std::snprintf(label, sizeof label, "TRACK %02d", n);
        names.Text(160 * (n / 10) + 4, 20 * (n % 10) + 5, 2, label, kWhite);
    }
    return {
        {"t1000.tga", Screen("GALLERY", {30, 40, 60}, {60, 40, 30})},
        {"tH001000.tga", Sheet(64, 32, 1, 32, "H", kWhite)},
        {"t1100.tga", locked.Tga()},
        {"t3000.tga", Screen("REPLAY", {40, 30, 60}, {20, 50, 40})},
        {"t2000.tga", Screen("MUSIC ROOM", {20, 40, 50}, {50, 30, 40})},
        {"t2001.tga", bar.Tga()},
        {"t2010.tga", names.Tga()},
        {"t2020.tga", Sheet(282, 960, 40, 24, "TITLE", kWhite)},
        {"t2021.tga", Sheet(282, 168, 7, 24, "CREDIT", {200, 220, 255})},
        {"t2100.tga", marker.Tga()},
    };
}

NamedPictures TestModePictures() {
    Canvas still(800, 600, 3);
    still.Gradient({30, 90, 140}, {200, 190, 120});
    still.Centred(0, 0, 800, 600, 8, "STILL", kWhite);
    NamedPictures out = {{"v00020.bmp", still.Bmp()}};
    for (int i = 0; i < 4; i++) {
        Canvas face(256, 256, 1);
        // The border is 64, 104, 144 or 184 by face. The next fill covers all but 8 pixels at each
        // side, so the border and the digit tell the faces apart.
        face.Fill(0, 0, 256, 256, {64 + 40 * i, 0, 0});
        face.Fill(8, 8, 240, 240, {200, 0, 0});
        face.Centred(0, 0, 256, 256, 12, std::to_string(i), {20, 0, 0});
        char name[32];
        std::snprintf(name, sizeof name, "smple%04d.bmp", i);
        out.push_back({name, face.Bmp()});
    }
    return out;
}

NamedPictures StaffRollPictures() {
    NamedPictures out;
    char name[32];
    // Two runs of 14 slides, numbered from 0 and from 100. Red rises by 10 a slide and blue is 100
    // or 200, so neighbours and runs differ in colour as well as in name.
    for (int first : {0, 100})
        for (int i = 0; i < 14; i++) {
            Canvas c(800, 600, 3);
            c.Fill(0, 0, 800, 600, {10 * i, 40, 100 + first});
            std::snprintf(name, sizeof name, "EDb%03d.bmp", first + i);
            c.Text(24, 24, 4, name, kWhite);
            out.push_back({name, c.Bmp()});
        }
    // Strips count from 1 where the slides count from 0: 1 to 26, then 101 to 126.
    for (int first : {1, 101})
        for (int i = 0; i < 26; i++) {
            Canvas c(800, 600, 1);
            std::snprintf(name, sizeof name, "EDbT_%03d.bmp", first + i);
            c.Text(300, 500, 3, name, {255, 0, 0});
            // The pair copies the name into a std::string, so the buffer can be used again for the
            // next picture.
            out.push_back({name, c.Bmp()});
        }
    for (const char* scroll : {"EDb200.bmp", "EDb201.bmp"}) {
        Canvas c(800, 600, 1);
        c.Text(300, 280, 4, scroll, {255, 0, 0});
        out.push_back({scroll, c.Bmp()});
    }
    Canvas tall(800, 11790, 1);
    // One label for every 600 rows, showing the y where its stretch starts. The last is 11400,
    // drawn at 11680, inside the 11790 rows.
    for (int y = 0; y < 11790; y += 600) tall.Text(300, y + 280, 4, std::to_string(y), {255, 0, 0});
    out.push_back({"EDb300.bmp", tall.Bmp()});
    return out;
}

} // namespace tk
