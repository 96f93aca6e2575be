// qyExceptions - the base of the system's own exceptions, and its assertions.
#include "qyExceptions.h"
#include "OsText.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>

namespace kov {

TCommonException::TCommonException() : FDefaultPending(true) {}

TCommonException::TCommonException(UnicodeString message) : FMessage(std::move(message)) {}

TCommonException::TCommonException(std::string_view utf8Message)
    : FMessage(FromOsText(utf8Message))
{
}

const UnicodeString& TCommonException::Message() const
{
    // The class name is known only once the object is whole, so the default text is made late.
    if (FDefaultPending) {
        FDefaultPending = false;
        FMessage = FromOsText("Harbel Exception: \"" + ClassNameOf(typeid(*this)) + "\"");
    }
    return FMessage;
}

const char* TCommonException::what() const noexcept
{
    try {
        if (FWhat.empty())
            FWhat = ToOsText(Message());
        return FWhat.c_str();
    } catch (...) {
        return "Harbel Exception";
    }
}

EOSError::EOSError(int errorCode, std::string_view utf8Message)
    : TCommonException(utf8Message), ErrorCode(errorCode)
{
}

std::string ClassNameOf(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop namespaces of the outermost name, not those inside template arguments.
    int depth = 0;
    size_t cut = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            cut = i + 2;
    }
    return name.substr(cut);
}

void AssertFailed(std::string_view message, const char* file, int line)
{
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    std::string text(message);
    text += " (";
    text += base;
    text += ", line ";
    text += std::to_string(line);
    text += ")";
    throw EAssertionFailed(std::string_view(text));
}

std::string SystemErrorText(int code)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return strerror_r(code, buf, sizeof buf);
}

void RaiseLastSystemError()
{
    const int code = errno;
    throw EOSError(code, "System Error.  Code: " + std::to_string(code) + ".\n" +
                             SystemErrorText(code));
}

std::exception_ptr CurrentExceptObject()
{
    return std::current_exception();
}

void ShowExceptionDefault(const std::exception& e)
{
    std::fprintf(stderr, "%s\n", e.what());
}

}  // namespace kov
