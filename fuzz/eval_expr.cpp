// Inline script operands: the expression evaluator and the hexadecimal reader on any bytes.
#include <cstring>
#include <string>

#include "engine/shell/services/eval.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // ends at the first NUL for the callee
    const int value = SYS_EvalExpr(text.c_str());
    // Only the first 255 characters are ever read.
    const size_t len = std::strlen(text.c_str());
    if (len > 255 && SYS_EvalExpr(text.substr(0, 255).c_str()) != value) __builtin_trap();
    SYS_ParseHex(text.c_str());
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    static const char* const kExpressions[] = {
        "1+2*3",
        "7-2-1",
        "-7/2",
        "-7%3",
        "--5",
        "0x1F",
        "0x1f",
        "0X1F",
        "[1+2]*3",
        "[[1+2]*3]+1",
        "2*[3",
        "1 + 2",
        "",
        "3+",
        "1/0",
        "5%0",
        "-2147483648/-1",
        "-2147483648%-1",
        "2147483647+1",
        "1]+5",
        "0xFFFFFFFF",
        "1aF",
        "1g",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* e : kExpressions) seeds.emplace_back(e, e + std::strlen(e));
    std::string longSum = "1";
    while (longSum.size() < 300) longSum += "+1";
    seeds.emplace_back(longSum.begin(), longSum.end());
    return seeds;
}
