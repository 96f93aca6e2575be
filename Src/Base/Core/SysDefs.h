// SysDefs - the few type names every module of the system shares.
//
// UnicodeString is the text of every interface (UTF-16). 8-bit text inside the
// system is UTF-8; standard UTF-8 only where text crosses to the OS (OsText.h).
// TMethod is the system's method pointer: an object and the code to run on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace kov {
using UnicodeString = std::u16string;
using WideChar = char16_t;

// A method pointer: the code to run and the object (or context) to run it on, kept to be
// called later. Two are equal when they name the same code on the same object, so a handler
// can be found again to remove it. Empty (false) when no code is set. Holds no reference:
// the object must outlive every call.
template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
public:
    TMethod() = default;
    TMethod(std::nullptr_t) {}
    // A member function of obj (or of one of its bases); a null code gives an empty method.
    template <class C, class B>
        requires std::is_base_of_v<B, C>
    TMethod(C* obj, R (B::*code)(A...))
    {
        static_assert(sizeof(code) <= sizeof(FCode));
        if (!code)
            return;
        FData = static_cast<B*>(obj);
        FCall = &CallMember<B, R (B::*)(A...)>;
        std::memcpy(FCode, &code, sizeof code);
    }
    template <class C, class B>
        requires std::is_base_of_v<B, C>
    TMethod(const C* obj, R (B::*code)(A...) const)
    {
        static_assert(sizeof(code) <= sizeof(FCode));
        if (!code)
            return;
        FData = const_cast<B*>(static_cast<const B*>(obj));
        FCall = &CallMember<const B, R (B::*)(A...) const>;
        std::memcpy(FCode, &code, sizeof code);
    }
    // A plain function that receives the context pointer first.
    TMethod(void* data, R (*code)(void*, A...))
    {
        if (!code)
            return;
        FData = data;
        FCall = &CallPlain;
        std::memcpy(FCode, &code, sizeof code);
    }
    // A callable object kept by the caller (a lambda in a variable) for as long as the
    // method may be called.
    template <class F>
    static TMethod Of(F& functor)
    {
        TMethod m;
        m.FData = const_cast<void*>(static_cast<const void*>(&functor));
        m.FCall = &CallFunctor<F>;
        return m;
    }

    R operator()(A... args) const { return FCall(*this, std::forward<A>(args)...); }
    explicit operator bool() const { return FCall != nullptr; }
    void* Data() const { return FData; }

    friend bool operator==(const TMethod& a, const TMethod& b)
    {
        return a.FData == b.FData && a.FCall == b.FCall &&
               std::memcmp(a.FCode, b.FCode, sizeof a.FCode) == 0;
    }

private:
    using TCaller = R (*)(const TMethod&, A...);

    template <class B, class M>
    static R CallMember(const TMethod& m, A... args)
    {
        M code;
        std::memcpy(&code, m.FCode, sizeof code);
        return (static_cast<B*>(m.FData)->*code)(std::forward<A>(args)...);
    }
    static R CallPlain(const TMethod& m, A... args)
    {
        R (*code)(void*, A...);
        std::memcpy(&code, m.FCode, sizeof code);
        return code(m.FData, std::forward<A>(args)...);
    }
    template <class F>
    static R CallFunctor(const TMethod& m, A... args)
    {
        return (*static_cast<F*>(m.FData))(std::forward<A>(args)...);
    }

    void* FData = nullptr;
    TCaller FCall = nullptr;
    alignas(void*) unsigned char FCode[2 * sizeof(void*)] = {};
};
}  // namespace kov
