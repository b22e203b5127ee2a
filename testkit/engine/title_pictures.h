// Placeholder pictures of the title and its extras, the test mode's samples and the staff roll, laid out as
// the screens cut them and labelled readably.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/engine/image_builder.h"

namespace tk {

using NamedPictures = std::vector<std::pair<std::string, ImageBytes>>;

// The title's "black.bmp", "t0000.tga", "t0001.tga", "t0010.tga" (menu items of three looks and the emblem)
// and "f0052.bmp" (the wipe's mask).
NamedPictures TitlePictures();
// The extras' backgrounds, sheets and locked cell: the gallery's "t1000.tga", "tH001000.tga", "t1100.tga",
// the replay list's "t3000.tga", the music room's "t2000.tga" ... "t2100.tga". The system screens'
// "sys0111.tga", "sys0203.tga" and "sys0230.tga" come with SystemScreenPictures.
NamedPictures ExtrasPictures();
// A gallery thumbnail (160 x 120) and an event picture (800 x `height`) labelled with their names.
ImageBytes GalleryThumbnail(const std::string& label);
ImageBytes EventPicture(const std::string& label, int height = 600);
// The test mode's "v00020.bmp" and the four 8-bit cube faces "smple0000.bmp" ... "smple0003.bmp".
NamedPictures TestModePictures();
// The staff rolls' slides "EDb000.bmp" ... "EDb013.bmp", "EDb100.bmp" ... "EDb113.bmp", title strips
// "EDbT_001.bmp" ... "EDbT_126.bmp", and the scrolls' "EDb200.bmp", "EDb201.bmp", "EDb300.bmp".
NamedPictures StaffRollPictures();

} // namespace tk
