// The framework's exceptions: raised when the framework is misused (an unbalanced lock, a monitor operation
// without holding it, an empty or out-of-range handle, an interrupted wait, binding a plain callback).
// Nothing catches them for good; one that leaves a thread's body ends the program.
#pragma once

#include <string>

class CException {
  public:
    virtual ~CException() = default;
    virtual std::string GetMessageText() const;
};

class CRuntimeException : public CException {
  public:
    // An empty message is stored as the default text for a number out of range.
    explicit CRuntimeException(std::string message = std::string());
    std::string GetMessageText() const override;

  private:
    std::string message_;
};

class CSyntaxException : public CException {
  public:
    explicit CSyntaxException(std::string message = std::string());
    std::string GetMessageText() const override;

  private:
    std::string message_;
};

class CIndexOutOfBoundsException : public CException {
  public:
    std::string GetMessageText() const override;
};

class CNullPointerException : public CException {
  public:
    std::string GetMessageText() const override;
};

class CIllegalMonitorStateException : public CException {
  public:
    std::string GetMessageText() const override;
};

class CInterruptedException : public CException {
  public:
    std::string GetMessageText() const override;
};
