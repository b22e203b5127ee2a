// Writer of compiled scripts (.sdt) for tests, fuzz seeds and samples.
// It writes the header, the block table, the machine's own instructions and commands argument by
// argument; Raw() and the header overrides make broken files on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// One command argument, encoded the way its type code says.
struct SdtArg {
    uint8_t type = 0; // argument type code 1-9
    uint8_t kind = 1; // value kind for types 2 and 6: 0 register, 2 expression text, else constant
    int32_t number = 0;
    std::string text; // types 3 and 4, and kind-2 values
    uint8_t reg = 0;  // type 6
    uint8_t oper = 0; // type 6

    static SdtArg Byte(uint8_t v);
    static SdtArg Const(int32_t v, uint8_t kind = 1);
    static SdtArg Reg(int32_t regNo);              // value kind 0
    static SdtArg Expr(const std::string& text);   // value kind 2
    static SdtArg Text8(const std::string& text);  // type 3
    static SdtArg Text16(const std::string& text); // type 4
    static SdtArg RegOut(uint8_t regNo);           // type 5
    static SdtArg Cond(uint8_t regNo, uint8_t oper, const SdtArg& value);
    static SdtArg Add(uint8_t v);   // type 7
    static SdtArg Cnt(uint16_t v);  // type 8
    static SdtArg VCnt(uint16_t v); // type 9
};

// A jump target that may be bound after the instructions that refer to it.
struct SdtLabel {
    int id = -1;
};

// An operand of a base instruction by name: a number, or a label for a target ('T') operand.
struct SdtOperand {
    SdtOperand(int64_t v) : number(v) {}
    SdtOperand(int v) : number(v) {}
    SdtOperand(SdtLabel l) : label(l) {}
    int64_t number = 0;
    SdtLabel label;
};

// An argument of a command by name; its signature type decides the encoding.
struct SdtVal {
    enum class Kind { Number, Register, Expression, Text, Condition };
    SdtVal(int v) : number(v) {}
    SdtVal(int64_t v) : number(v) {}
    SdtVal(const char* utf8) : kind(Kind::Text), text(utf8) {}
    SdtVal(const std::string& utf8) : kind(Kind::Text), text(utf8) {}
    static SdtVal Reg(int n);                     // a register (value operand kind 0, or a REG result)
    static SdtVal Expr(const std::string& ascii); // an expression text (value operand kind 2)
    // A condition: register, operator 0-5 and a number, Reg or Expr value.
    static SdtVal Cond(int reg, int oper, const SdtVal& value);

    Kind kind = Kind::Number;
    int64_t number = 0;
    std::string text;
    // Conditions: the register and operator; the value in number / text with valueKind.
    int reg = 0;
    int oper = 0;
    Kind valueKind = Kind::Number;
};

class SdtBuilder {
  public:
    // Offset in the code where the next record starts.
    int32_t Here() const { return static_cast<int32_t>(code_.size()); }

    // Appends bytes as they stand (for cut-short or invalid records).
    SdtBuilder& Raw(const std::vector<uint8_t>& bytes);
    void U8(uint8_t v);
    void U16(uint16_t v);
    void I32(int32_t v);

    // An instruction of the machine with its operand bytes; returns its position.
    int32_t Internal(uint16_t opcode, const std::vector<uint8_t>& operands = {});
    int32_t End() { return Internal(1); }
    int32_t MovV(uint8_t reg, int32_t v);
    int32_t Call(uint8_t block) { return Internal(35, {block}); }
    int32_t Wait(uint16_t frames);
    int32_t Calc(uint8_t reg, const std::vector<uint8_t>& tokens);
    int32_t SLoad(const std::string& name);
    // Jump instructions; targets are code offsets (fix forward ones later with SetTarget).
    int32_t IfR(uint8_t a, uint8_t cmp, uint8_t b, int32_t t);
    int32_t IfV(uint8_t a, uint8_t cmp, int32_t v, int32_t t);
    int32_t IfElseR(uint8_t a, uint8_t cmp, uint8_t b, int32_t t1, int32_t t2);
    int32_t IfElseV(uint8_t a, uint8_t cmp, int32_t v, int32_t t1, int32_t t2);
    int32_t Loop(uint8_t a, int32_t t);
    int32_t Goto(int32_t t);
    // Rewrites target field `index` (0 or 1) of the jump instruction at `pos`.
    void SetTarget(int32_t pos, int index, int32_t target);

    // A command; when `types` is given (a signature row, 15 codes), the arguments must match it.
    int32_t Command(uint16_t opcode, const std::vector<SdtArg>& args, const uint8_t* types = nullptr);
    // The message commands, with the arguments their signatures list.
    int32_t SetMessage(const std::string& text, uint16_t no = 0);  // 2 3 8
    int32_t SetMessage2(const std::string& text, uint16_t no = 0); // 4 7 8
    int32_t AddMessage2(const std::string& text);                  // 4 7
    int32_t SetSelectMes(const std::string& text);                 // 3 2 2 2

    // ---- the assembler: checked instructions and commands by name ----
    // Each throws std::invalid_argument, naming the fault, when the name is unknown or an operand or
    // argument does not fit its layout; nothing is written then.

    SdtLabel NewLabel();
    // Binds the label to the current offset; references made before and after are patched.
    void Bind(SdtLabel label);
    // Block n starts here.
    void StartBlock(int n) { SetBlock(n, Here()); }
    // A base instruction by its name ("MovV", "IfElseR", "Loop", ...) with one operand per layout letter.
    // Calc and SLoad have their own calls below.
    int32_t Op(const std::string& name, const std::vector<SdtOperand>& operands = {});
    // Calc into register `reg` from postfix tokens: "regN", a decimal number, or one of + - * / %.
    int32_t CalcExpr(uint8_t reg, const std::vector<std::string>& postfix);
    // A command by name. Trailing arguments may be left out up to the row's omissible count (written as
    // -1); texts are UTF-8 and written in code page 936.
    int32_t Cmd(const std::string& name, const std::vector<SdtVal>& args = {});

    // The whole file written at once (temporary file, then renamed); false when it cannot be written.
    // Throws when a label is still unbound.
    bool WriteFile(const std::string& path) const;

    // Block n starts at code offset `pos` (stored as pos + 1); a raw entry stores the value as given.
    void SetBlock(int n, int32_t pos) { blocks_.at(n) = pos + 1; }
    void SetBlockRaw(int n, int32_t entry) { blocks_.at(n) = entry; }
    // Writes this value into the size field in place of the real length.
    void SetSizeField(int32_t v) { sizeOverride_ = v, hasSizeOverride_ = true; }
    void SetMagic(const std::vector<uint8_t>& magic4) { magic_ = magic4; }

    const std::vector<uint8_t>& Code() const { return code_; }
    // The whole file: magic, size, 256 block entries, code. Throws when a label is still unbound.
    std::vector<uint8_t> Build() const;

  private:
    void Arg(const SdtArg& a);
    void Value(const SdtArg& a);
    static int TargetOffset(uint16_t opcode, int index);

    struct Fixup {
        int32_t at;
        int label;
    };
    void Target(const SdtLabel& label, int64_t number, bool isLabel);
    SdtArg Encode(uint8_t type, const SdtVal& v, const std::string& where) const;

    std::vector<uint8_t> code_;
    std::vector<int32_t> labels_; // offset per label, -1 while unbound
    std::vector<Fixup> fixups_;   // references to labels not bound yet
    std::vector<int32_t> blocks_ = std::vector<int32_t>(256, 0);
    std::vector<uint8_t> magic_ = {0x4C, 0x00, 0x46, 0x00};
    int32_t sizeOverride_ = 0;
    bool hasSizeOverride_ = false;
};

// Writes a little-endian int32 into `bytes` at `at`.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v);
// Reads a little-endian int32 from `bytes` at `at`.
int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at);

} // namespace tk
