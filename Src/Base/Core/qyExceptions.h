// qyExceptions - the base of the system's own exceptions, and its assertions.
//
// TCommonException carries a UTF-16 message. Built without one, its message is
// "Harbel Exception: " followed by the class name in double quotes. Assertions
// stay on in every build and raise EAssertionFailed with the text
// "<message> (<source file>, line <n>)". Any thread may raise and catch these.
#pragma once
#include "SysDefs.h"
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace kov {

class TCommonException : public std::exception {
public:
    TCommonException();  // default message from the dynamic class name
    explicit TCommonException(UnicodeString message);
    explicit TCommonException(std::string_view utf8Message);
    explicit TCommonException(const char* utf8Message)
        : TCommonException(std::string_view(utf8Message)) {}

    const UnicodeString& Message() const;
    const char* what() const noexcept override;  // the message as UTF-8
    int HelpContext = 0;

private:
    mutable UnicodeString FMessage;
    mutable std::string FWhat;
    mutable bool FDefaultPending = false;
};

// Declares an exception class that takes every constructor of its parent.
#define KOV_EXCEPTION(Name, Parent)        \
    class Name : public Parent {           \
    public:                                \
        using Parent::Parent;              \
        Name() = default;                  \
    };

KOV_EXCEPTION(EAssertionFailed, TCommonException)
KOV_EXCEPTION(EConvertError, TCommonException)

// An operating-system error; ErrorCode is the errno value.
class EOSError : public TCommonException {
public:
    EOSError(int errorCode, std::string_view utf8Message);
    int ErrorCode = 0;
};

// The class name of a type as the system shows it: without namespaces ("TRefObject").
std::string ClassNameOf(const std::type_info& type);

// Raises EAssertionFailed "<message> (<file's base name>, line <line>)".
[[noreturn]] void AssertFailed(std::string_view message, const char* file, int line);

#define KOV_ASSERT(cond)                                          \
    do {                                                          \
        if (!(cond)) ::kov::AssertFailed({}, __FILE__, __LINE__); \
    } while (0)
#define KOV_ASSERT_MSG(cond, msg)                                  \
    do {                                                           \
        if (!(cond)) ::kov::AssertFailed((msg), __FILE__, __LINE__); \
    } while (0)

// Raises EOSError for the calling thread's last error (errno).
[[noreturn]] void RaiseLastSystemError();
// The OS's text for an error code (strerror).
std::string SystemErrorText(int code);
// The exception being handled on this thread, or null.
std::exception_ptr CurrentExceptObject();
// The default presentation of an exception: one line on standard error.
void ShowExceptionDefault(const std::exception& e);

}  // namespace kov
