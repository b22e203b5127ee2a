/*
 * Assembles compiled scripts in memory: records are appended to code_, and Build puts the header
 * and block table in front of them. Two layers produce the same kind of bytes. The lower calls
 * write their operands as given, while Op, CalcExpr and Cmd take readable input, check all of it
 * and only then write, so a rejected call leaves code_ as it was. Jump targets and block starts
 * are offsets into code_, not into the file. A label may be used before Bind; the reference then
 * waits in fixups_, and Build refuses to run while one is left.
 */
#include "testkit/engine/sdt_builder.h"

#include <cstring>
#include <stdexcept>

#include "engine/script/format/cmdsig.h"
#include "engine/script/format/lng_ops.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

namespace tk {

namespace {

// Being noreturn lets Encode and its inner lambda end their error branches here without a return
// value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where + ": " + what);
}

// Both ends are allowed. The value comes in as 64 bits so that a number too large for its field is
// reported here instead of being cut down by a later cast.
void CheckRange(const std::string& where, int64_t v, int64_t lo, int64_t hi) {
    if (v < lo || v > hi)
        Fail(where, std::to_string(v) + " lies outside " + std::to_string(lo) + ".." + std::to_string(hi));
}

// The limit counts encoded bytes, not UTF-8 bytes or characters. A common Chinese character takes
// three bytes in UTF-8 but two in code page 936, so 127 of them (254 bytes) still fit a limit of
// 255.
std::string To936(const std::string& where, const std::string& utf8, size_t max) {
    std::optional<std::string> bytes = plat::cp::FromUtf8Strict(plat::cp::CodePage::k936, utf8);
    if (!bytes) Fail(where, "text has characters outside code page 936");
    if (bytes->size() > max) Fail(where, "text of " + std::to_string(bytes->size()) + " bytes is too long");
    return *bytes;
}

} // namespace

SdtVal SdtVal::Reg(int n) {
    SdtVal v(n);
    v.kind = Kind::Register;
    return v;
}
SdtVal SdtVal::Expr(const std::string& ascii) {
    SdtVal v(0);
    v.kind = Kind::Expression;
    v.text = ascii;
    return v;
}
// The kind field can hold only one meaning, so the value's own kind moves to valueKind before kind
// becomes Condition. A text or a nested condition is accepted here and rejected later by Encode.
SdtVal SdtVal::Cond(int reg, int oper, const SdtVal& value) {
    SdtVal v = value;
    v.valueKind = value.kind;
    v.kind = Kind::Condition;
    v.reg = reg;
    v.oper = oper;
    return v;
}

SdtArg SdtArg::Byte(uint8_t v) {
    SdtArg a;
    a.type = 1, a.number = v;
    return a;
}
SdtArg SdtArg::Const(int32_t v, uint8_t kind) {
    SdtArg a;
    // Kind 2 would make Value write the empty text instead of the number, so it is turned into 1.
    // Other kinds pass through, including 0, which gives the same argument as Reg.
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
// The value's kind, number and text are kept and only the type is replaced, so `value` should come
// from Const, Reg or Expr; Arg writes it through the same Value call as a type 2 argument.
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

// Overwrites four bytes that must already exist; at() throws std::out_of_range otherwise. The
// value 0x01020304 is stored as 04 03 02 01, and -1 as four FF bytes.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t u = 0;
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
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
    size_t at = code_.size();
    // PutI32 does not grow the vector, so the room has to be made first.
    code_.resize(at + 4);
    PutI32(code_, at, v);
}

// The position is taken before the opcode is written. The callers below pass it on as their
// result, and it is what SetTarget expects for a jump.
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

int32_t SdtBuilder::Calc(uint8_t reg, const std::vector<uint8_t>& tokens) {
    int32_t pos = Internal(32, {reg});
    // The count is in bytes, not tokens: a register or operator token from CalcExpr takes two
    // bytes and a number takes five.
    U16(static_cast<uint16_t>(tokens.size()));
    Raw(tokens);
    return pos;
}

int32_t SdtBuilder::SLoad(const std::string& name) {
    int32_t pos = Internal(40);
    // The length is a single byte, so a name must stay within 255 bytes for the length to match
    // the text that follows.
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

// These offsets count from the opcode and must follow the field order written by the jump calls
// above. IfElseV, for example, has 2 opcode bytes, 2 operand bytes and a 4-byte value, so its
// targets lie at 8 and 12. The two-target forms treat any index but 0 as the second target; the
// others answer -1 for it.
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

void SdtBuilder::SetTarget(int32_t pos, int index, int32_t target) {
    // The opcode is read back from the code, so `pos` must be the start of a jump record, as
    // returned by the call that wrote it.
    uint16_t op = static_cast<uint16_t>(code_.at(pos) | code_.at(pos + 1) << 8);
    int off = TargetOffset(op, index);
    if (off < 0) throw std::logic_error("SetTarget: no such target field");
    PutI32(code_, static_cast<size_t>(pos + off), target);
}

// Writes the kind byte and then the value in the form that kind selects: Const(5) becomes 01 05 00
// 00 00, while an expression text of two characters becomes 02 02 and those two bytes.
void SdtBuilder::Value(const SdtArg& a) {
    U8(a.kind);
    if (a.kind == 2) {
        U8(static_cast<uint8_t>(a.text.size()));
        Raw(std::vector<uint8_t>(a.text.begin(), a.text.end()));
    } else {
        I32(a.number);
    }
}

// The type code picks the layout but is not itself written, so a reader has to know the command's
// signature to find where an argument ends. The text cases expect at most 255 bytes for type 3 and
// 65535 for type 4; Encode enforces this for commands given by name.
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
    // The row ends at the first 0 or after 15 codes. Count and types are compared before the
    // opcode goes out, so a mismatch writes nothing. Without a row the arguments are written
    // unchecked.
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

// Unlike Cmd, these message calls write the text bytes as they stand, without converting them to
// code page 936, so a script in another encoding can be built with them.
int32_t SdtBuilder::SetMessage(const std::string& text, uint16_t no) {
    return Command(197, {SdtArg::Const(0), SdtArg::Text8(text), SdtArg::Cnt(no)});
}
int32_t SdtBuilder::SetMessage2(const std::string& text, uint16_t no) {
    return Command(198, {SdtArg::Text16(text), SdtArg::Add(0), SdtArg::Cnt(no)});
}
int32_t SdtBuilder::AddMessage2(const std::string& text) {
    return Command(202, {SdtArg::Text16(text), SdtArg::Add(1)});
}
// The three values of -1 are the same filler that Cmd writes for arguments left out.
int32_t SdtBuilder::SetSelectMes(const std::string& text) {
    return Command(206, {SdtArg::Text8(text), SdtArg::Const(-1), SdtArg::Const(-1), SdtArg::Const(-1)});
}

// The id is simply an index into this builder's labels_, so a label must be used only with the
// builder that made it.
SdtLabel SdtBuilder::NewLabel() {
    labels_.push_back(-1);
    return SdtLabel{int(labels_.size()) - 1};
}

void SdtBuilder::Bind(SdtLabel label) {
    if (label.id < 0 || size_t(label.id) >= labels_.size()) Fail("Bind", "no such label");
    if (labels_[label.id] >= 0) Fail("Bind", "label bound twice");
    // From here on Target can write the offset directly; the loop below patches the references
    // that were written earlier and drops them from the waiting list.
    labels_[label.id] = Here();
    for (auto it = fixups_.begin(); it != fixups_.end();) {
        if (it->label == label.id) {
            PutI32(code_, size_t(it->at), Here());
            it = fixups_.erase(it);
        } else {
            ++it;
        }
    }
}

// Op has already checked the label's id, so it is used as an index here without another test.
void SdtBuilder::Target(const SdtLabel& label, int64_t number, bool isLabel) {
    if (!isLabel) {
        I32(int32_t(number));
        return;
    }
    if (labels_[label.id] >= 0) {
        I32(labels_[label.id]);
    } else {
        // The fixup must be noted before the placeholder is written, because Here() is then the
        // offset of the target field itself. For a Goto at offset 20 the opcode fills 20 and 21,
        // and the fixup points to 22.
        fixups_.push_back({Here(), label.id});
        I32(0);
    }
}

// Finds the opcode by searching the layout table, passing over row 0 and rows of length 0. The
// row's operand string has one letter per operand, which sets both the allowed range and the
// written width. The first loop only checks and the second only writes; keep the two switches in
// step when a letter is added.
int32_t SdtBuilder::Op(const std::string& name, const std::vector<SdtOperand>& operands) {
    int opcode = -1;
    for (int i = 1; i < kLangBaseCount; i++)
        if (LNG_BaseLayouts[i].length > 0 && name == LNG_BaseLayouts[i].name) opcode = i;
    if (opcode < 0) Fail(name, "no base instruction of that name (Calc and SLoad have their own calls)");
    const char* kinds = LNG_BaseLayouts[opcode].operands;
    if (operands.size() != std::strlen(kinds))
        Fail(name, "takes " + std::to_string(std::strlen(kinds)) + " operands, given " +
                       std::to_string(operands.size()));
    for (size_t i = 0; i < operands.size(); i++) {
        const SdtOperand& o = operands[i];
        const bool isLabel = o.label.id >= 0;
        const std::string where = name + " operand " + std::to_string(i + 1);
        if (isLabel && kinds[i] != 'T') Fail(where, "a label is only a jump target");
        if (isLabel && size_t(o.label.id) >= labels_.size()) Fail(where, "no such label");
        // A label has no number to check; its offset may not even be known yet.
        if (isLabel) continue;
        switch (kinds[i]) {
        case 'R':
        case 'B':
            CheckRange(where, o.number, 0, 255);
            break;
        case 'C':
            CheckRange(where, o.number, 0, 5);
            break;
        case 'N':
            CheckRange(where, o.number, INT16_MIN, INT16_MAX);
            break;
        default: // V, T
            CheckRange(where, o.number, INT32_MIN, INT32_MAX);
            break;
        }
    }
    int32_t pos = Here();
    U16(uint16_t(opcode));
    for (size_t i = 0; i < operands.size(); i++) {
        const SdtOperand& o = operands[i];
        switch (kinds[i]) {
        case 'R':
        case 'B':
        case 'C':
            U8(uint8_t(o.number));
            break;
        case 'N':
            // This field is signed and 16 bits wide, so -2 is written as FE FF.
            U16(uint16_t(int16_t(o.number)));
            break;
        case 'T':
            Target(o.label, o.number, o.label.id >= 0);
            break;
        default:
            I32(int32_t(o.number));
            break;
        }
    }
    return pos;
}

// Follows the postfix list with a count of the values that would be on the stack: an operand adds
// one, an operator takes two and leaves one. The tokens reg1, 2, + give depths 1, 2, 1 and the
// bytes 01 01, 00 02 00 00 00, 02 06, nine in all. An empty list passes and gives a Calc with no
// token bytes.
int32_t SdtBuilder::CalcExpr(uint8_t reg, const std::vector<std::string>& postfix) {
    static const char kOperators[] = "+-*/%";
    std::vector<uint8_t> tokens;
    int depth = 0;
    if (postfix.size() > 249) Fail("Calc", "more than 249 tokens");
    for (const std::string& t : postfix) {
        // Only a token of exactly one character can be an operator, so "-5" goes on to the number
        // branch.
        const char* op = t.size() == 1 ? std::strchr(kOperators, t[0]) : nullptr;
        if (op) {
            if (depth < 2) Fail("Calc", "operator " + t + " without two operands before it");
            depth--;
            // Operator codes follow the order of kOperators: + is 6, - is 7, * is 8, / is 9 and %
            // is 10, so reordering that string would change the output.
            tokens.insert(tokens.end(), {2, uint8_t(6 + (op - kOperators))});
        } else if (t.rfind("reg", 0) == 0 && t.size() > 3 &&
                   t.find_first_not_of("0123456789", 3) == std::string::npos) {
            const long n = std::stol(t.substr(3));
            CheckRange("Calc " + t, n, 0, 255);
            tokens.insert(tokens.end(), {1, uint8_t(n)});
            depth++;
        } else {
            size_t used = 0;
            long long v = 0;
            try {
                v = std::stoll(t, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // The whole token must have been consumed: "12ab" stops after 2 of 4 characters and is
            // refused. The test for 0 catches the empty token, whose size would otherwise equal
            // `used`.
            if (used == 0 || used != t.size())
                Fail("Calc", "token \"" + t + "\" is no number, register or operator");
            CheckRange("Calc " + t, v, INT32_MIN, INT32_MAX);
            tokens.push_back(0);
            for (int i = 0; i < 4; i++) tokens.push_back(uint8_t(uint32_t(v) >> (8 * i)));
            depth++;
        }
    }
    if (depth > 1) Fail("Calc", "operands left over");
    return Calc(reg, tokens);
}

// The signature type decides what is accepted, and the value's kind must suit it. Nothing is
// written to code_ here, which lets Cmd encode the full list before it commits to a record.
SdtArg SdtBuilder::Encode(uint8_t type, const SdtVal& v, const std::string& where) const {
    using K = SdtVal::Kind;
    // Shared by plain values and by the value inside a condition, so both take the same three
    // kinds and the same ranges.
    auto value = [&](K kind, int64_t number, const std::string& text) {
        switch (kind) {
        case K::Number:
            CheckRange(where, number, INT32_MIN, INT32_MAX);
            return SdtArg::Const(int32_t(number));
        case K::Register:
            CheckRange(where, number, 0, 255);
            return SdtArg::Reg(int32_t(number));
        case K::Expression:
            if (text.empty() || text.size() > 255) Fail(where, "an expression text takes 1-255 bytes");
            return SdtArg::Expr(text);
        default:
            Fail(where, "a value is a number, a register or an expression");
        }
    };
    switch (type) {
    case LNG_ARG_BYTE:
        // A one-byte text stands for its character code, so "A" gives 65. A character that needs
        // several UTF-8 bytes is refused.
        if (v.kind == K::Text && v.text.size() == 1) return SdtArg::Byte(uint8_t(v.text[0]));
        if (v.kind != K::Number) Fail(where, "a byte is a number or one character");
        CheckRange(where, v.number, 0, 255);
        return SdtArg::Byte(uint8_t(v.number));
    case LNG_ARG_VALUE:
        return value(v.kind, v.number, v.text);
    case LNG_ARG_TEXT8:
    case LNG_ARG_TEXT16: {
        if (v.kind != K::Text) Fail(where, "a text is expected");
        // The limits are the largest sizes that the one-byte and two-byte length fields can hold.
        const std::string bytes = To936(where, v.text, type == LNG_ARG_TEXT8 ? 255 : 65535);
        return type == LNG_ARG_TEXT8 ? SdtArg::Text8(bytes) : SdtArg::Text16(bytes);
    }
    case LNG_ARG_REG:
        // A result register may be given as Reg(3) or as plain 3; both encode the same way.
        if (v.kind != K::Register && v.kind != K::Number) Fail(where, "a result register is expected");
        CheckRange(where, v.number, 0, 255);
        return SdtArg::RegOut(uint8_t(v.number));
    case LNG_ARG_COND:
        if (v.kind != K::Condition) Fail(where, "a condition is expected");
        CheckRange(where, v.reg, 0, 255);
        CheckRange(where, v.oper, 0, 5);
        return SdtArg::Cond(uint8_t(v.reg), uint8_t(v.oper), value(v.valueKind, v.number, v.text));
    case LNG_ARG_ADD:
        if (v.kind != K::Number) Fail(where, "a number is expected");
        CheckRange(where, v.number, 0, 255);
        return SdtArg::Add(uint8_t(v.number));
    case LNG_ARG_CNT:
    case LNG_ARG_VCNT:
        if (v.kind != K::Number) Fail(where, "a number is expected");
        CheckRange(where, v.number, 0, 65535);
        return type == LNG_ARG_CNT ? SdtArg::Cnt(uint16_t(v.number)) : SdtArg::VCnt(uint16_t(v.number));
    default:
        Fail(where, "the signature holds type " + std::to_string(type));
    }
}

// The position of the name in the command table gives the opcode, counted from LNG_CMD_FIRST, and
// the opcode gives the signature row that drives the encoding.
int32_t SdtBuilder::Cmd(const std::string& name, const std::vector<SdtVal>& args) {
    int opcode = -1;
    for (int i = 0; i < LNG_CMD_COUNT; i++)
        if (name == LNG_CommandNames[i]) opcode = LNG_CMD_FIRST + i;
    if (opcode < 0) Fail(name, "no command of that name");
    const CommandSignature* sig = LNG_GetSignature(opcode);
    size_t count = 0;
    while (count < size_t(LNG_SIG_ARGS) && sig->args[count] != 0) count++;
    // The test for too many arguments must come first, because the unsigned subtraction after it
    // would wrap. A row of three arguments with an omit count of 2 takes one, two or three.
    if (args.size() > count || count - args.size() > sig->omit)
        Fail(name, "takes " + std::to_string(count) + " arguments (" + std::to_string(sig->omit) +
                       " of them may be left out), given " + std::to_string(args.size()));
    std::vector<SdtArg> encoded;
    for (size_t i = 0; i < count; i++) {
        const std::string where = name + " argument " + std::to_string(i + 1);
        if (i < args.size()) {
            encoded.push_back(Encode(sig->args[i], args[i], where));
        } else {
            if (sig->args[i] != LNG_ARG_VALUE) Fail(where, "only value arguments may be left out");
            encoded.push_back(SdtArg::Const(-1));
        }
    }
    return Command(uint16_t(opcode), encoded, sig->args);
}

bool SdtBuilder::WriteFile(const std::string& path) const {
    // Building comes before any file access, so an unbound label throws without touching the file
    // at `path`.
    const std::vector<uint8_t> bytes = Build();
    return plat::WriteWholeFile(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> SdtBuilder::Build() const {
    // Only references are checked: a label that was created but never used does not stop the
    // build.
    if (!fixups_.empty()) throw std::logic_error("SdtBuilder: a label is referred to but never bound");
    // The header is 4 bytes of magic, 4 of size and 256 block entries of 4 bytes, so 8 + 1024 =
    // 1032. Code offset 0 therefore lies at file offset 1032.
    std::vector<uint8_t> out(1032, 0);
    // A magic shorter than four bytes leaves zeros behind it, and a longer one is cut off.
    for (size_t i = 0; i < 4 && i < magic_.size(); ++i) out[i] = magic_[i];
    // The size counts the header too: 10 bytes of code give 1042.
    PutI32(out, 4, hasSizeOverride_ ? sizeOverride_ : static_cast<int32_t>(1032 + code_.size()));
    // Entry n lies at 8 + 4n, so block 1 is at 12. A block that was never set stays 0, which
    // differs from a block starting at offset 0, stored as 1.
    for (int n = 0; n < 256; ++n) PutI32(out, 8 + 4 * n, blocks_[n]);
    out.insert(out.end(), code_.begin(), code_.end());
    return out;
}

} // namespace tk
