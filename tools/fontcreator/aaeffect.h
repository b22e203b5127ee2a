// Effect settings of the anti-aliased renderer: small records that can be copied from one another, report
// their changes to an owner and be read from and written to an INI file.
#pragma once

#include "tools/fontcreator/bitmap.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace glyphorn {

using TAlpha = uint8_t;        // 0..100, per cent opacity
using TBlurStrength = uint8_t; // 0..100
using TSprayRange = uint8_t;   // 0..100
using TOffset = int8_t;        // -20..20
using TAngle = int16_t;        // -360..360 degrees

enum TGradualStyle : uint8_t {
    gsLeftToRight,
    gsRightToLeft,
    gsTopToBottom,
    gsBottomToTop,
    gsCenterToLR,
    gsCenterToTB
};
enum TTextureMode : uint8_t { tmTiled, tmStretched, tmCenter, tmNormal };

// Raised when a record is assigned from one of an unrelated class.
class EAssignError : public std::runtime_error {
  public:
    EAssignError(const char* from, const char* to);
};

// Base of records that can be assigned from one another.
class TPersistent {
  public:
    virtual ~TPersistent() = default;
    virtual void Assign(const TPersistent& source);
    virtual const char* ClassName() const { return "TPersistent"; }
};

class TNotifyClass;
using TChangeHandler = std::function<void(TNotifyClass* sender)>;

class TNotifyClass : public TPersistent {
  public:
    explicit TNotifyClass(TChangeHandler handler = {}) : handler_(std::move(handler)) {}
    TNotifyClass(const TNotifyClass&) = delete;
    TNotifyClass& operator=(const TNotifyClass&) = delete;
    const char* ClassName() const override { return "TNotifyClass"; }
    // Calls the handler, if any, with this record.
    virtual void Changed();
    // Handed to sub-records as their handler.
    virtual void ChildChanged(TNotifyClass* sender);

  protected:
    void CallHandler() {
        if (handler_) handler_(this);
    }

  private:
    TChangeHandler handler_;
};

class TEnabledClass : public TNotifyClass {
  public:
    using TNotifyClass::TNotifyClass;
    const char* ClassName() const override { return "TEnabledClass"; }
    void Assign(const TPersistent& source) override;
    void Changed() override; // silent while disabled
    bool Enabled() const { return enabled_; }
    // A new value is stored and reported directly, so switching off is reported too.
    virtual void SetEnabled(bool v);

  protected:
    bool enabled_ = false;
};

class TAAShadow : public TEnabledClass {
  public:
    using TEnabledClass::TEnabledClass;
    const char* ClassName() const override { return "TAAShadow"; }
    void Assign(const TPersistent& source) override;
    TBlurStrength Blur() const { return blur_; }
    TAlpha Alpha() const { return alpha_; }
    uint32_t Color() const { return color_; }
    TOffset OffsetX() const { return offset_x_; }
    TOffset OffsetY() const { return offset_y_; }
    void SetBlur(TBlurStrength v);
    void SetAlpha(TAlpha v);
    void SetColor(uint32_t v);
    void SetOffsetX(TOffset v);
    void SetOffsetY(TOffset v);

  private:
    friend class TAAEffect;
    TBlurStrength blur_ = 80;
    TAlpha alpha_ = 70;
    uint32_t color_ = MakeColor(68, 68, 68);
    TOffset offset_x_ = 2;
    TOffset offset_y_ = 2;
};

class TAAGradual : public TEnabledClass {
  public:
    using TEnabledClass::TEnabledClass;
    const char* ClassName() const override { return "TAAGradual"; }
    void Assign(const TPersistent& source) override;
    TGradualStyle Style() const { return style_; }
    uint32_t StartColor() const { return start_; }
    uint32_t EndColor() const { return end_; }
    void SetStyle(TGradualStyle v);
    void SetStartColor(uint32_t v);
    void SetEndColor(uint32_t v);

  private:
    friend class TAAEffect;
    TGradualStyle style_ = gsLeftToRight;
    uint32_t start_ = kWhite;
    uint32_t end_ = kBlack;
};

class TAATexture : public TEnabledClass {
  public:
    using TEnabledClass::TEnabledClass;
    const char* ClassName() const override { return "TAATexture"; }
    void Assign(const TPersistent& source) override;
    TTextureMode Mode() const { return mode_; }
    const Picture& GetPicture() const { return picture_; }
    void SetMode(TTextureMode v);
    // Any change of the picture is reported through Changed.
    void SetPicture(const Picture& p);

  private:
    friend class TAAEffect;
    TTextureMode mode_ = tmTiled;
    Picture picture_;
};

// Reads and writes integers in a section of an INI file (the profile functions of the platform).
class IniFile {
  public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool WriteInteger(const std::string& section, const std::string& key, int value) const;
    bool WriteBool(const std::string& section, const std::string& key, bool value) const;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

class TAAEffect : public TNotifyClass {
  public:
    explicit TAAEffect(TChangeHandler handler = {});
    const char* ClassName() const override { return "TAAEffect"; }
    void Assign(const TPersistent& source) override;

    TAlpha Alpha() const { return alpha_; }
    TBlurStrength Blur() const { return blur_; }
    uint8_t Noise() const { return noise_; }
    TSprayRange Spray() const { return spray_; }
    TAngle Angle() const { return angle_; }
    bool Outline() const { return outline_; }
    bool HorzMirror() const { return horz_mirror_; }
    bool VertMirror() const { return vert_mirror_; }
    TAAShadow& Shadow() { return shadow_; }
    const TAAShadow& Shadow() const { return shadow_; }
    TAAGradual& Gradual() { return gradual_; }
    const TAAGradual& Gradual() const { return gradual_; }
    TAATexture& Texture() { return texture_; }
    const TAATexture& Texture() const { return texture_; }

    void SetAlpha(TAlpha v);
    void SetBlur(TBlurStrength v);
    void SetNoise(uint8_t v);
    void SetSpray(TSprayRange v);
    void SetAngle(TAngle v);
    void SetOutline(bool v);
    void SetHorzMirror(bool v);
    void SetVertMirror(bool v);
    void SetShadow(const TAAShadow& v);
    void SetGradual(const TAAGradual& v);
    void SetTexture(const TAATexture& v);

    // Keys of the section in a fixed order; values are read with the current ones as defaults and stored
    // into their fields' widths without notification. The texture picture is neither read nor written.
    virtual void LoadFromIni(const IniFile& ini, const std::string& section);
    virtual void SaveToIni(const IniFile& ini, const std::string& section) const;

  private:
    TAlpha alpha_ = 100;
    TBlurStrength blur_ = 0;
    uint8_t noise_ = 0;
    TSprayRange spray_ = 0;
    TAngle angle_ = 0;
    bool outline_ = false;
    bool horz_mirror_ = false;
    bool vert_mirror_ = false;
    TAAShadow shadow_;
    TAAGradual gradual_;
    TAATexture texture_;
};

} // namespace glyphorn
