// qxCalc - the expression language of modifiers: compiler and stack machine.
//
// A text such as "value+20*Sin(T*Pi*4)" compiles once into a postfix command list with every
// constant part folded, and runs for every frame without allocating once its stack has grown.
// Names bind at compile time through the caller's resolver, then the global function table
// (qxCalcUtils). A program and a stack belong to one thread at a time; compiling may run on any
// thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TCalcFunc;

// Opcodes of the command list; a call of a function with n arguments is kCalcCall + n.
enum : int32_t {
    kCalcLoad = 0,  // push c
    kCalcNeg = 1,   // top := -top
    kCalcAdd = 2,
    kCalcSub = 3,
    kCalcMul = 4,
    kCalcDiv = 5,
    kCalcAddC = 6,  // top := top + c
    kCalcMulC = 7,  // top := top * c
    kCalcCSub = 8,  // top := c - top
    kCalcCDiv = 9,  // top := c / top
    kCalcCall = 10,
};

// Compile error codes.
enum : int32_t {
    kCalcNoError = 0,
    kCalcExpected = 1,  // the detail names what was expected
    kCalcInvalidNumber = 2,
    kCalcDivisionByZero = 3,
    kCalcUnknownName = 4,
    kCalcCallError = 5,  // kept for callers; the compiler never gives it
};

// The error's name as the program shows it.
const char* CalcErrorName(int32_t code);

struct CalcCommand {
    int32_t Op = kCalcLoad;
    // How the evaluator runs the command, chosen once a compile succeeds (0: from Op and Func
    // at every run, for commands made by hand).
    uint8_t Exec = 0;
    double Number = 0;        // for load, addc, mulc, csub, cdiv
    TRef<TCalcFunc> Func;     // for calls: the program holds one reference
};

struct CalcProgram {
    std::vector<CalcCommand> Commands;
    void Clear() { Commands.clear(); }
    bool Empty() const { return Commands.empty(); }
};

// The evaluation stack: the top value lives outside the array, so operand-constant commands
// touch no memory. Count is the number of values, the top included.
struct CalcStack {
    std::vector<double> Items;  // values below the top; grows by doubling, never shrinks
    int32_t Count = 0;
    double Top = 0;

    void Push(double value)
    {
        if (Count > 0) {
            if (size_t(Count) > Items.size())
                Grow();
            Items[Count - 1] = Top;
        }
        Top = value;
        ++Count;
    }
    // The caller knows a value is there (the compiler checks argument counts).
    double Pop()
    {
        const double v = Top;
        --Count;
        Top = Count > 0 ? Items[Count - 1] : 0;
        return v;
    }
    // The value below the top is x, the top is y; two values must be present.
    struct Pair {
        float X, Y;
    };
    Pair PopPair()
    {
        const float y = float(Pop());
        const float x = float(Pop());
        return {x, y};
    }
    void Clear()
    {
        Count = 0;
        Top = 0;
    }
    // Doubles the room below the top (from 8); the evaluator calls it when Items is full.
    void Grow();
};

// Resolves a name of the source text (bytes start .. start + length) to a function, or gives an
// empty handle so the global table is asked.
using TCalcResolver = TRef<TCalcFunc> (*)(void* context, std::string_view source, int32_t start,
                                          int32_t length);

// The compiler's working record. Set Source, and Resolver with its Context when the caller binds
// names of its own; after a failed compile ErrorCode and ErrorDetail say why.
struct CalcParser {
    TCalcResolver Resolver = nullptr;
    void* Context = nullptr;
    std::string Source;  // UTF-8
    int32_t ErrorCode = kCalcNoError;
    std::string ErrorDetail;

    // Working state of one compile.
    int32_t TokenStart = 0, Position = 0, EndPosition = 0;
    int32_t TokenKind = -1;  // -1 end, 0 other, 1 operator, 2 number, 3 identifier
    double TokenNumber = 0;
    int32_t Depth = 0;
    CalcProgram* Program = nullptr;
};

// Nesting of parentheses and calls deeper than this is refused (error 1), so no text can exhaust
// the compiler's stack.
constexpr int32_t kMaxCalcNesting = 1024;

// Compiles Source[start, start + count) (both clamped to the text) into program, which is emptied
// first. False on failure: the program is empty and the parser holds the error.
bool CompileExpression(CalcParser& parser, int32_t start, int32_t count, CalcProgram& program);
inline bool CompileExpression(CalcParser& parser, CalcProgram& program)
{
    return CompileExpression(parser, 0, int32_t(parser.Source.size()), program);
}

// Runs the program on the stack. False when a function raised or a command gave a value that is
// not finite (a division by zero, an overflow, an invalid operation); the values are then
// undefined. An empty program leaves the stack as it is. The stack is given room for one value
// per command before the run (the only allocation, and only while it grows).
bool RunProgram(const CalcProgram& program, CalcStack& stack);

// The commands one per line, for tests and diagnostics: "load 14", "call x", "addc -3",
// "call(2) Max".
std::string ListCalcProgram(const CalcProgram& program);

}  // namespace kov
