// System-font text through the window system's painter.
#include "platform/host/textraster.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace plat::host {

bool DrawSystemText(std::uint8_t* pixels, int width, int height, int bits, const SystemFont& font, int x,
                    int y, std::string_view utf8) {
    // Qt fonts need a running application object, so without one nothing is drawn.
    if (!qApp || !pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    if ((bits != 24 && bits != 32) || font.height <= 0 || font.height > 4096) return false;
    // Wraps the caller's memory without copying, so painting writes straight into it. The explicit
    // stride matters: 3 pixels of 24 bits take 9 bytes, where QImage would otherwise assume rows
    // aligned to 4.
    QImage image(pixels, width, height, width * (bits / 8),
                 bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    QFont f(QString::fromStdString(font.face));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setItalic(false);
    f.setPixelSize(font.height);
    // Qt accepts weights from 1 to 1000 only.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QPainter p(&image);
    p.setFont(f);
    const QFontMetrics m(f);
    p.fillRect(QRect(x, y, m.horizontalAdvance(text), m.height()), Qt::black);
    p.setPen(Qt::white);
    // drawText takes the baseline, so adding the ascent puts the cell's top at y.
    p.drawText(QPoint(x, y + m.ascent()), text);
    return true;
}

} // namespace plat::host
