// qxCalcUtils - what expressions call: function objects and the process-wide function table.
//
// A function object is shared by the table and by every compiled program that calls it, each
// holding a reference. The table is built on first use; registering takes its lock, lookups take
// none (entries are only ever pushed onto the front of a bucket) and may run on any thread.
// Calls of one function object from two threads at once are safe for every class here.
#pragma once
#include "SysObj.h"
#include "qxCalc.h"
#include <cstdint>
#include <string>
#include <string_view>

namespace kov {

class TCalcFunc : public TRefObject {
public:
    TCalcFunc(std::string name, int32_t argCount, bool foldable);

    const std::string Name;  // UTF-8
    const int32_t ArgCount;
    const bool Foldable;     // a call on constants may be evaluated when compiling
    // Set by functions that only push a value they keep: the evaluator reads it without a call.
    const double* DirectValue = nullptr;
    // Set by functions that are a plain function of their arguments (at most one of the three,
    // matching ArgCount): the evaluator calls it directly instead of Calc, so a subclass that
    // overrides Calc clears it. It must not raise (the math wrappers' functions never do).
    double (*Plain1)(double) = nullptr;
    double (*Plain2)(double, double) = nullptr;
    double (*Plain3)(double, double, double) = nullptr;

    // Pops ArgCount arguments (the first is the deepest) and pushes the result.
    virtual void Calc(CalcStack& stack) = 0;
    // Given the trailing arguments that are constants (on constArgs, the last on top), may answer
    // a function of fewer arguments that has absorbed them; false keeps the call as it is.
    virtual bool Specialise(CalcStack& constArgs, TRef<TCalcFunc>& out);
};

// The base of the table's entries.
class TMathFunc : public TCalcFunc {
public:
    using TCalcFunc::TCalcFunc;
    TMathFunc* NextInTable = nullptr;  // set once, before the entry is published
};

class TMathConst : public TMathFunc {
public:
    TMathConst(std::string name, double value) : TMathFunc(std::move(name), 0, true), Value(value)
    {
        DirectValue = &Value;
    }
    void Calc(CalcStack& stack) override { stack.Push(Value); }
    const double Value;
};

class TMathWrapper0 : public TMathFunc {
public:
    TMathWrapper0(std::string name, double (*fn)(), bool foldable)
        : TMathFunc(std::move(name), 0, foldable), Fn(fn) {}
    void Calc(CalcStack& stack) override { stack.Push(Fn()); }
    double (*const Fn)();
};

class TMathWrapper1 : public TMathFunc {
public:
    TMathWrapper1(std::string name, double (*fn)(double), bool foldable)
        : TMathFunc(std::move(name), 1, foldable), Fn(fn)
    {
        Plain1 = fn;
    }
    void Calc(CalcStack& stack) override { stack.Top = Fn(stack.Top); }
    double (*const Fn)(double);
};

class TMathWrapper2 : public TMathFunc {
public:
    TMathWrapper2(std::string name, double (*fn)(double, double), bool foldable)
        : TMathFunc(std::move(name), 2, foldable), Fn(fn)
    {
        Plain2 = fn;
    }
    void Calc(CalcStack& stack) override
    {
        const double b = stack.Pop();
        stack.Top = Fn(stack.Top, b);
    }
    double (*const Fn)(double, double);
};

class TMathWrapper3 : public TMathFunc {
public:
    TMathWrapper3(std::string name, double (*fn)(double, double, double), bool foldable)
        : TMathFunc(std::move(name), 3, foldable), Fn(fn)
    {
        Plain3 = fn;
    }
    void Calc(CalcStack& stack) override
    {
        const double c = stack.Pop();
        const double b = stack.Pop();
        stack.Top = Fn(stack.Top, b, c);
    }
    double (*const Fn)(double, double, double);
};

// The platform's extended float is the double here: the wide wrappers compute as the plain ones.
using TMathWrapper1Ext = TMathWrapper1;
using TMathWrapper2Ext = TMathWrapper2;

// "Power" and "Pow": an exponent of 2 turns the call into "Sqr".
class TPowerOptFunc : public TMathFunc {
public:
    explicit TPowerOptFunc(std::string name) : TMathFunc(std::move(name), 2, true) {}
    void Calc(CalcStack& stack) override;
    bool Specialise(CalcStack& constArgs, TRef<TCalcFunc>& out) override;
};

// A modifier's input value, set by its owner before each run.
class TValueGetter : public TCalcFunc {
public:
    explicit TValueGetter(std::string name) : TCalcFunc(std::move(name), 0, false)
    {
        DirectValue = &Value;
    }
    void Calc(CalcStack& stack) override { stack.Push(Value); }
    double Value = 0;
};

// The table: found by name without regard to case; the caller owns the returned reference.
// Empty when there is no such function.
TRef<TCalcFunc> FindFunction(std::string_view name);
TRef<TCalcFunc> FindFunction(std::string_view source, int32_t start, int32_t length);
// Enters a function; the table adopts the caller's reference. A second entry of a name is found
// before the first.
void RegisterFunction(TRef<TMathFunc> function);
// Empties the table (program end); the next lookup builds it again.
void FreeFunctionTable();

}  // namespace kov
