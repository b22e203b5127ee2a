/*
 * Supplies the exceptions' texts through the virtual GetMessageText, so code holding a CException
 * reference gets the text of the actual type. Two types carry a string given at construction; the
 * other derived ones return fixed texts.
 */
#include "minigame/framework/exception.h"

#include <utility>

std::string CException::GetMessageText() const {
    return std::string();
}

CRuntimeException::CRuntimeException(std::string message)
    : message_(message.empty() ? std::string("実行時例外（範囲外の数値が指定されている)")
                               : std::move(message)) {}

std::string CRuntimeException::GetMessageText() const {
    return message_;
}

// Unlike in CRuntimeException, an empty message stays empty.
CSyntaxException::CSyntaxException(std::string message) : message_(std::move(message)) {}

std::string CSyntaxException::GetMessageText() const {
    return message_;
}

std::string CIndexOutOfBoundsException::GetMessageText() const {
    return "配列範囲外へのメモリへのアクセス";
}

std::string CNullPointerException::GetMessageText() const {
    return "Null pointerからのアクセス";
}

std::string CIllegalMonitorStateException::GetMessageText() const {
    return "CIllegalMonitorStateException例外";
}

std::string CInterruptedException::GetMessageText() const {
    return "InterruptedException例外";
}
