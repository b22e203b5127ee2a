/*
 * Implements effect settings that can be copied, report their changes and are kept in an INI file.
 * A setter stores a differing value and calls Changed, which a shadow, gradual or texture passes
 * on only while enabled. Their handlers lead to ChildChanged of the owning TAAEffect, which then
 * calls its own handler. Assign and LoadFromIni write the fields directly and call no handler, so
 * whoever uses them must do any refresh.
 */
#include "tools/fontcreator/aaeffect.h"

#include <string>
#include <typeinfo>

namespace glyphorn {

EAssignError::EAssignError(const char* from, const char* to)
    : std::runtime_error(std::string("Cannot assign a ") + from + " to a " + to) {}

// End of the chain: an Assign override that does not recognise the source passes it up until it
// arrives here. ClassName is virtual, so giving a TAAGradual to a TAAShadow reports "Cannot assign
// a TAAGradual to a TAAShadow".
void TPersistent::Assign(const TPersistent& source) {
    throw EAssignError(source.ClassName(), ClassName());
}

void TNotifyClass::Changed() {
    CallHandler();
}

// The sender is dropped: a sub-record's change counts as a change of the owner, whose handler
// receives the owner itself.
void TNotifyClass::ChildChanged(TNotifyClass*) {
    Changed();
}

void TEnabledClass::Assign(const TPersistent& source) {
    // The cast alone would accept any enabled record, such as a texture for a shadow; typeid
    // demands exactly the same class on both sides.
    if (auto* s = dynamic_cast<const TEnabledClass*>(&source); s && typeid(*s) == typeid(*this)) {
        enabled_ = s->enabled_;
        return;
    }
    TNotifyClass::Assign(source);
}

// A setter on a disabled record still stores its value and only the report is dropped. The owner
// hears of the record again when SetEnabled switches it on.
void TEnabledClass::Changed() {
    if (enabled_) TNotifyClass::Changed();
}

void TEnabledClass::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    CallHandler();
}

namespace {
// Returns true only if the value differed, so setters stay quiet on a repeat: SetBlur(80) on a new
// shadow, whose blur is already 80, reports nothing.
template <class T> bool Store(T& field, T v) {
    if (field == v) return false;
    field = v;
    return true;
}
} // namespace

// Copies the enabled flag with the settings but not the handler, so this record goes on reporting
// to its own owner.
void TAAShadow::Assign(const TPersistent& source) {
    if (auto* s = dynamic_cast<const TAAShadow*>(&source)) {
        enabled_ = s->enabled_;
        blur_ = s->blur_;
        alpha_ = s->alpha_;
        color_ = s->color_;
        offset_x_ = s->offset_x_;
        offset_y_ = s->offset_y_;
        return;
    }
    TNotifyClass::Assign(source);
}
void TAAShadow::SetBlur(TBlurStrength v) {
    if (Store(blur_, v)) Changed();
}
void TAAShadow::SetAlpha(TAlpha v) {
    if (Store(alpha_, v)) Changed();
}
void TAAShadow::SetColor(uint32_t v) {
    if (Store(color_, v)) Changed();
}
void TAAShadow::SetOffsetX(TOffset v) {
    if (Store(offset_x_, v)) Changed();
}
void TAAShadow::SetOffsetY(TOffset v) {
    if (Store(offset_y_, v)) Changed();
}

void TAAGradual::Assign(const TPersistent& source) {
    if (auto* s = dynamic_cast<const TAAGradual*>(&source)) {
        enabled_ = s->enabled_;
        style_ = s->style_;
        start_ = s->start_;
        end_ = s->end_;
        return;
    }
    TNotifyClass::Assign(source);
}
void TAAGradual::SetStyle(TGradualStyle v) {
    if (Store(style_, v)) Changed();
}
void TAAGradual::SetStartColor(uint32_t v) {
    if (Store(start_, v)) Changed();
}
void TAAGradual::SetEndColor(uint32_t v) {
    if (Store(end_, v)) Changed();
}

void TAATexture::Assign(const TPersistent& source) {
    if (auto* s = dynamic_cast<const TAATexture*>(&source)) {
        enabled_ = s->enabled_;
        mode_ = s->mode_;
        picture_ = s->picture_;
        return;
    }
    TNotifyClass::Assign(source);
}
void TAATexture::SetMode(TTextureMode v) {
    if (Store(mode_, v)) Changed();
}
// Pictures are not compared, so setting the same one again is reported too while the texture is
// enabled.
void TAATexture::SetPicture(const Picture& p) {
    picture_ = p;
    Changed();
}

// The handlers capture this, which stays valid because the sub-records are members and
// TNotifyClass forbids copying; a copied effect would otherwise report to the original.
TAAEffect::TAAEffect(TChangeHandler handler)
    : TNotifyClass(std::move(handler)), shadow_([this](TNotifyClass* s) { ChildChanged(s); }),
      gradual_([this](TNotifyClass* s) { ChildChanged(s); }),
      texture_([this](TNotifyClass* s) { ChildChanged(s); }) {}

void TAAEffect::Assign(const TPersistent& source) {
    if (auto* s = dynamic_cast<const TAAEffect*>(&source)) {
        alpha_ = s->alpha_;
        blur_ = s->blur_;
        noise_ = s->noise_;
        outline_ = s->outline_;
        horz_mirror_ = s->horz_mirror_;
        vert_mirror_ = s->vert_mirror_;
        spray_ = s->spray_;
        angle_ = s->angle_;
        // Each sub-record copies itself, which keeps the handlers bound to this effect.
        shadow_.Assign(s->shadow_);
        gradual_.Assign(s->gradual_);
        texture_.Assign(s->texture_);
        return;
    }
    TNotifyClass::Assign(source);
}

void TAAEffect::SetAlpha(TAlpha v) {
    if (Store(alpha_, v)) Changed();
}
void TAAEffect::SetBlur(TBlurStrength v) {
    if (Store(blur_, v)) Changed();
}
void TAAEffect::SetNoise(uint8_t v) {
    if (Store(noise_, v)) Changed();
}
void TAAEffect::SetSpray(TSprayRange v) {
    if (Store(spray_, v)) Changed();
}
void TAAEffect::SetAngle(TAngle v) {
    if (Store(angle_, v)) Changed();
}
void TAAEffect::SetOutline(bool v) {
    if (Store(outline_, v)) Changed();
}
void TAAEffect::SetHorzMirror(bool v) {
    if (Store(horz_mirror_, v)) Changed();
}
void TAAEffect::SetVertMirror(bool v) {
    if (Store(vert_mirror_, v)) Changed();
}
// Assign is silent, so the report is made here, once for the whole record. It is the effect's own
// Changed, so replacing a disabled shadow is reported as well.
void TAAEffect::SetShadow(const TAAShadow& v) {
    shadow_.Assign(v);
    Changed();
}
void TAAEffect::SetGradual(const TAAGradual& v) {
    gradual_.Assign(v);
    Changed();
}
void TAAEffect::SetTexture(const TAATexture& v) {
    texture_.Assign(v);
    Changed();
}

void TAAEffect::LoadFromIni(const IniFile& ini, const std::string& sec) {
    alpha_ = static_cast<TAlpha>(ini.ReadInteger(sec, "Alpha", alpha_));
    blur_ = static_cast<TBlurStrength>(ini.ReadInteger(sec, "Blur", blur_));
    noise_ = static_cast<uint8_t>(ini.ReadInteger(sec, "Noise", noise_));
    spray_ = static_cast<TSprayRange>(ini.ReadInteger(sec, "Spray", spray_));
    angle_ = static_cast<TAngle>(ini.ReadInteger(sec, "Angle", angle_));
    outline_ = ini.ReadBool(sec, "Outline", outline_);
    horz_mirror_ = ini.ReadBool(sec, "HorzMirror", horz_mirror_);
    vert_mirror_ = ini.ReadBool(sec, "VertMirror", vert_mirror_);
    shadow_.enabled_ = ini.ReadBool(sec, "Shadow", shadow_.enabled_);
    shadow_.alpha_ = static_cast<TAlpha>(ini.ReadInteger(sec, "ShadowAlpha", shadow_.alpha_));
    shadow_.blur_ = static_cast<TBlurStrength>(ini.ReadInteger(sec, "ShadowBlur", shadow_.blur_));
    // Colours pass through int because ReadInteger works with int; casting back restores the same
    // 32 bits.
    shadow_.color_ =
        static_cast<uint32_t>(ini.ReadInteger(sec, "ShadowColor", static_cast<int>(shadow_.color_)));
    shadow_.offset_x_ = static_cast<TOffset>(ini.ReadInteger(sec, "ShadowOffsetX", shadow_.offset_x_));
    shadow_.offset_y_ = static_cast<TOffset>(ini.ReadInteger(sec, "ShadowOffsetY", shadow_.offset_y_));
    gradual_.enabled_ = ini.ReadBool(sec, "Gradual", gradual_.enabled_);
    gradual_.start_ =
        static_cast<uint32_t>(ini.ReadInteger(sec, "GradualStartColor", static_cast<int>(gradual_.start_)));
    gradual_.end_ =
        static_cast<uint32_t>(ini.ReadInteger(sec, "GradualEndColor", static_cast<int>(gradual_.end_)));
    // As unsigned, a negative number becomes a huge one, so a single comparison catches both ends:
    // -1 and 6 both fall back to gsLeftToRight. This relies on gsCenterToTB staying the last
    // enumerator.
    const unsigned style = static_cast<unsigned>(ini.ReadInteger(sec, "GradualStyle", gradual_.style_));
    gradual_.style_ = style > gsCenterToTB ? gsLeftToRight : static_cast<TGradualStyle>(style);
    texture_.enabled_ = ini.ReadBool(sec, "Texture", texture_.enabled_);
    // Same check with tmNormal as the last mode: 4 becomes tmTiled.
    const unsigned mode = static_cast<unsigned>(ini.ReadInteger(sec, "TextureMode", texture_.mode_));
    texture_.mode_ = mode > tmNormal ? tmTiled : static_cast<TTextureMode>(mode);
}

// The key names must match those in LoadFromIni. Sub-record settings are written even while
// disabled, so they survive being switched off. Style and mode are saved as enumerator numbers, so
// reordering either enum changes the meaning of existing files.
void TAAEffect::SaveToIni(const IniFile& ini, const std::string& sec) const {
    ini.WriteInteger(sec, "Alpha", alpha_);
    ini.WriteInteger(sec, "Blur", blur_);
    ini.WriteInteger(sec, "Noise", noise_);
    ini.WriteInteger(sec, "Spray", spray_);
    ini.WriteInteger(sec, "Angle", angle_);
    ini.WriteBool(sec, "Outline", outline_);
    ini.WriteBool(sec, "HorzMirror", horz_mirror_);
    ini.WriteBool(sec, "VertMirror", vert_mirror_);
    ini.WriteBool(sec, "Shadow", shadow_.enabled_);
    ini.WriteInteger(sec, "ShadowAlpha", shadow_.alpha_);
    ini.WriteInteger(sec, "ShadowBlur", shadow_.blur_);
    ini.WriteInteger(sec, "ShadowColor", static_cast<int>(shadow_.color_));
    ini.WriteInteger(sec, "ShadowOffsetX", shadow_.offset_x_);
    ini.WriteInteger(sec, "ShadowOffsetY", shadow_.offset_y_);
    ini.WriteBool(sec, "Gradual", gradual_.enabled_);
    ini.WriteInteger(sec, "GradualStartColor", static_cast<int>(gradual_.start_));
    ini.WriteInteger(sec, "GradualEndColor", static_cast<int>(gradual_.end_));
    ini.WriteInteger(sec, "GradualStyle", gradual_.style_);
    ini.WriteBool(sec, "Texture", texture_.enabled_);
    ini.WriteInteger(sec, "TextureMode", texture_.mode_);
}

} // namespace glyphorn
