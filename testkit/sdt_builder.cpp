/*
 * Assembles a compiled script in memory. The SdtArg factories tag a value with a type number,
 * Command and the internal-instruction methods append little-endian records to one code buffer,
 * and Build puts the header in front of it. Positions index that buffer, without the header, and
 * the emitting methods return where their record begins. A forward jump is therefore emitted with
 * a provisional target and patched through SetTarget once its destination has been appended.
 */
#include "testkit/sdt_builder.h"

#include <stdexcept>

namespace testkit {

SdtArg SdtArg::Byte(uint8_t v) {
    SdtArg a;
    a.type = 1, a.number = v;
    return a;
}
SdtArg SdtArg::Const(int32_t v, uint8_t kind) {
    SdtArg a;
    // Kind 2 would make Value write the empty text instead of the number, so it becomes 1:
    // Const(5, 2) is stored as kind 1, number 5. Kind 0 is the form Reg produces.
    a.type = 2, a.kind = kind == 2 ? 1 : kind, a.number = v;
    return a;
}
SdtArg SdtArg::Reg(int32_t regNo) {
    SdtArg a;
    a.type = 2, a.kind = 0, a.number = regNo;
    return a;
}
SdtArg SdtArg::Expr(const std::string& text) {
    SdtArg a;
    a.type = 2, a.kind = 2, a.text = text;
    return a;
}
SdtArg SdtArg::Text8(const std::string& text) {
    SdtArg a;
    a.type = 3, a.text = text;
    return a;
}
SdtArg SdtArg::Text16(const std::string& text) {
    SdtArg a;
    a.type = 4, a.text = text;
    return a;
}
SdtArg SdtArg::RegOut(uint8_t regNo) {
    SdtArg a;
    a.type = 5, a.number = regNo;
    return a;
}
// Copying the value keeps its kind, number and text; only the type is replaced, so Arg writes the
// register, the operator and then the value through Value. Pass a Const, Reg or Expr, since Value
// looks at the kind and not at the original type.
SdtArg SdtArg::Cond(uint8_t regNo, uint8_t oper, const SdtArg& value) {
    SdtArg a = value;
    a.type = 6, a.reg = regNo, a.oper = oper;
    return a;
}
SdtArg SdtArg::Add(uint8_t v) {
    SdtArg a;
    a.type = 7, a.number = v;
    return a;
}
SdtArg SdtArg::Cnt(uint16_t v) {
    SdtArg a;
    a.type = 8, a.number = v;
    return a;
}
SdtArg SdtArg::VCnt(uint16_t v) {
    SdtArg a;
    a.type = 9, a.number = v;
    return a;
}

// Overwrites four bytes that must already exist, as at() throws past the end. Low byte first: 1032
// (0x408) becomes 08 04 00 00.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

// Inverse of PutI32; the bytes are joined unsigned so that the top one can reach the sign bit.
int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
    return static_cast<int32_t>(u);
}

SdtBuilder& SdtBuilder::Raw(const std::vector<uint8_t>& bytes) {
    code_.insert(code_.end(), bytes.begin(), bytes.end());
    return *this;
}

void SdtBuilder::U8(uint8_t v) {
    code_.push_back(v);
}
void SdtBuilder::U16(uint16_t v) {
    code_.push_back(static_cast<uint8_t>(v));
    code_.push_back(static_cast<uint8_t>(v >> 8));
}
void SdtBuilder::I32(int32_t v) {
    // The buffer grows first because PutI32 never appends.
    size_t at = code_.size();
    code_.resize(at + 4);
    PutI32(code_, at, v);
}

// The position is taken before the opcode is written, so it points at the opcode, which SetTarget
// reads back. Operands here are single bytes; callers append wider fields afterwards.
int32_t SdtBuilder::Internal(uint16_t opcode, const std::vector<uint8_t>& operands) {
    int32_t pos = Here();
    U16(opcode);
    Raw(operands);
    return pos;
}

int32_t SdtBuilder::MovV(uint8_t reg, int32_t v) {
    int32_t pos = Internal(3, {reg});
    I32(v);
    return pos;
}

int32_t SdtBuilder::Wait(uint16_t frames) {
    int32_t pos = Internal(37);
    U16(frames);
    return pos;
}

// The token bytes follow a 16-bit length, so they must not exceed 65535.
int32_t SdtBuilder::Calc(uint8_t reg, const std::vector<uint8_t>& tokens) {
    int32_t pos = Internal(32, {reg});
    U16(static_cast<uint16_t>(tokens.size()));
    Raw(tokens);
    return pos;
}

// The name follows a one-byte length with no terminator, which limits it to 255 bytes.
int32_t SdtBuilder::SLoad(const std::string& name) {
    int32_t pos = Internal(40);
    U8(static_cast<uint8_t>(name.size()));
    Raw(std::vector<uint8_t>(name.begin(), name.end()));
    return pos;
}

int32_t SdtBuilder::IfR(uint8_t a, uint8_t cmp, uint8_t b, int32_t t) {
    int32_t pos = Internal(6, {a, cmp, b});
    I32(t);
    return pos;
}

int32_t SdtBuilder::IfV(uint8_t a, uint8_t cmp, int32_t v, int32_t t) {
    int32_t pos = Internal(7, {a, cmp});
    I32(v);
    I32(t);
    return pos;
}

int32_t SdtBuilder::IfElseR(uint8_t a, uint8_t cmp, uint8_t b, int32_t t1, int32_t t2) {
    int32_t pos = Internal(8, {a, cmp, b});
    I32(t1);
    I32(t2);
    return pos;
}

int32_t SdtBuilder::IfElseV(uint8_t a, uint8_t cmp, int32_t v, int32_t t1, int32_t t2) {
    int32_t pos = Internal(9, {a, cmp});
    I32(v);
    I32(t1);
    I32(t2);
    return pos;
}

int32_t SdtBuilder::Loop(uint8_t a, int32_t t) {
    int32_t pos = Internal(10, {a});
    I32(t);
    return pos;
}

int32_t SdtBuilder::Goto(int32_t t) {
    int32_t pos = Internal(11);
    I32(t);
    return pos;
}

// Distance from a record's opcode to its jump target, or -1 if there is none. It mirrors the
// layouts emitted above: IfV has 2 opcode bytes, 2 operands and a 4-byte value, so its target is
// at 8, and the second one of IfElseV at 12. Change both sides together.
int SdtBuilder::TargetOffset(uint16_t opcode, int index) {
    switch (opcode) {
    case 6:
        return index == 0 ? 5 : -1;
    case 7:
        return index == 0 ? 8 : -1;
    case 8:
        return index == 0 ? 5 : 9;
    case 9:
        return index == 0 ? 8 : 12;
    case 10:
        return index == 0 ? 3 : -1;
    case 11:
        return index == 0 ? 2 : -1;
    default:
        return -1;
    }
}

// pos must be a value returned by the method that emitted the jump. A Goto at 20 gets its target
// written to bytes 22 to 25; an opcode without such a field throws before anything is changed.
void SdtBuilder::SetTarget(int32_t pos, int index, int32_t target) {
    uint16_t op = static_cast<uint16_t>(code_.at(pos) | code_.at(pos + 1) << 8);
    int off = TargetOffset(op, index);
    if (off < 0) throw std::logic_error("SetTarget: no such target field");
    PutI32(code_, static_cast<size_t>(pos + off), target);
}

void SdtBuilder::Value(const SdtArg& a) {
    U8(a.kind);
    if (a.kind == 2) {
        U8(static_cast<uint8_t>(a.text.size()));
        Raw(std::vector<uint8_t>(a.text.begin(), a.text.end()));
    } else {
        I32(a.number);
    }
}

// The type alone decides the width written: one byte for 1, 5 and 7, two for 8 and 9, so Cnt(300)
// gives 2C 01. Texts carry a length of one byte (type 3) or two (type 4).
void SdtBuilder::Arg(const SdtArg& a) {
    switch (a.type) {
    case 1:
    case 5:
    case 7:
        U8(static_cast<uint8_t>(a.number));
        break;
    case 8:
    case 9:
        U16(static_cast<uint16_t>(a.number));
        break;
    case 2:
        Value(a);
        break;
    case 3:
        U8(static_cast<uint8_t>(a.text.size()));
        Raw(std::vector<uint8_t>(a.text.begin(), a.text.end()));
        break;
    case 4:
        U16(static_cast<uint16_t>(a.text.size()));
        Raw(std::vector<uint8_t>(a.text.begin(), a.text.end()));
        break;
    case 6:
        U8(a.reg);
        U8(a.oper);
        Value(a);
        break;
    default:
        throw std::logic_error("SdtBuilder: bad argument type");
    }
}

int32_t SdtBuilder::Command(uint16_t opcode, const std::vector<SdtArg>& args, const uint8_t* types) {
    // The optional signature ends at a zero or after 15 entries. It is compared before the first
    // byte is appended, so a mismatch leaves the code as it was.
    if (types) {
        size_t n = 0;
        while (n < 15 && types[n] != 0) ++n;
        if (n != args.size()) throw std::logic_error("SdtBuilder: argument count differs from the signature");
        for (size_t i = 0; i < n; ++i)
            if (types[i] != args[i].type) throw std::logic_error("SdtBuilder: argument type differs");
    }
    int32_t pos = Here();
    U16(opcode);
    for (const SdtArg& a : args) Arg(a);
    return pos;
}

// Text8 limits this text to 255 bytes; SetMessage2 takes longer ones through Text16.
int32_t SdtBuilder::SetMessage(const std::string& text, uint16_t no) {
    return Command(197, {SdtArg::Const(0), SdtArg::Text8(text), SdtArg::Cnt(no)});
}
int32_t SdtBuilder::SetMessage2(const std::string& text, uint16_t no) {
    return Command(198, {SdtArg::Text16(text), SdtArg::Add(0), SdtArg::Cnt(no)});
}
int32_t SdtBuilder::AddMessage2(const std::string& text) {
    return Command(202, {SdtArg::Text16(text), SdtArg::Add(1)});
}
int32_t SdtBuilder::SetSelectMes(const std::string& text) {
    return Command(206, {SdtArg::Text8(text), SdtArg::Const(-1), SdtArg::Const(-1), SdtArg::Const(-1)});
}

std::vector<uint8_t> SdtBuilder::Build() const {
    // 1032 is 4 bytes of magic, 4 of size and 256 block positions of 4 bytes each.
    std::vector<uint8_t> out(1032, 0);
    for (size_t i = 0; i < 4 && i < magic_.size(); ++i) out[i] = magic_[i];
    // The size includes the header, so 20 bytes of code give 1052, unless an override was set.
    PutI32(out, 4, hasSizeOverride_ ? sizeOverride_ : static_cast<int32_t>(1032 + code_.size()));
    for (int n = 0; n < 256; ++n) PutI32(out, 8 + 4 * n, blocks_[n]);
    out.insert(out.end(), code_.begin(), code_.end());
    return out;
}

} // namespace testkit
