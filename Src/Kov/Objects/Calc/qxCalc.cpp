// qxCalc - the expression language of modifiers: compiler and stack machine.
#include "qxCalc.h"
#include "qxCalcUtils.h"
#include "qyExceptions.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fmt/format.h>
#include <string>

namespace kov {

const char* CalcErrorName(int32_t code)
{
    switch (code) {
    case kCalcNoError: return "No Error";
    case kCalcExpected: return "Expected";
    case kCalcInvalidNumber: return "Invalid Number Format";
    case kCalcDivisionByZero: return "Division by Zerro";
    case kCalcUnknownName: return "Unknown Function or Variable";
    case kCalcCallError: return "Function Call Error";
    default: return "";
    }
}

void CalcStack::Grow()
{
    // The size runs 8, 16, 32 and so on, and stays below 2^31 because the counts and indexes of
    // the stack are int32_t.
    const size_t capacity = Items.empty() ? 8 : Items.size() * 2;
    KOV_ASSERT_MSG(capacity > Items.size() && capacity < (size_t(1) << 31), "calc stack size");
    Items.resize(capacity);
}

namespace {

// kTokOther is a character that begins no token. The scanner accepts it without an error; the
// grammar then rejects it, as no rule matches that kind.
enum : int32_t { kTokEnd = -1, kTokOther = 0, kTokOperator = 1, kTokNumber = 2, kTokIdent = 3 };

// How many complete operand expressions a command closes.
int32_t OperandsOf(const CalcCommand& c)
{
    switch (c.Op) {
    case kCalcLoad: return 0;
    case kCalcNeg:
    case kCalcAddC:
    case kCalcMulC:
    case kCalcCSub:
    case kCalcCDiv: return 1;
    case kCalcAdd:
    case kCalcSub:
    case kCalcMul:
    case kCalcDiv: return 2;
    // A call carries its argument count in Op itself, as kCalcCall + n.
    default: return c.Op - kCalcCall;
    }
}

bool IsLoad(const CalcCommand& c) { return c.Op == kCalcLoad; }

// Recursive descent over one token of lookahead that writes postfix commands straight into the
// program, with no syntax tree. Each Emit function looks at the end of the list and folds or
// merges constants there, so it relies on its operands being the last complete expressions. Errors
// are sticky: after the first one the scanner stands still and the grammar functions return.
class TCompiler {
public:
    TCompiler(CalcParser& p, CalcProgram& program) : P(p), Cmds(program.Commands) {}

    void Run()
    {
        NextToken();
        Expression();
        if (Failed())
            return;
        // A complete expression followed by anything else is an error: "1 2" stops at the 2 with
        // "Operator" expected.
        if (P.TokenKind != kTokEnd)
            Fail(kCalcExpected, "Operator");
    }

private:
    CalcParser& P;
    std::vector<CalcCommand>& Cmds;

    bool Failed() const { return P.ErrorCode != kCalcNoError; }

    void Fail(int32_t code, std::string detail)
    {
        // The first error is the one reported; those that follow from it while the calls unwind
        // are dropped.
        if (Failed())
            return;
        P.ErrorCode = code;
        P.ErrorDetail = std::move(detail);
    }

    bool TokenIs(char op) const
    {
        return P.TokenKind == kTokOperator && P.Source[size_t(P.TokenStart)] == op;
    }

    std::string TokenText() const
    {
        return P.Source.substr(size_t(P.TokenStart), size_t(P.Position - P.TokenStart));
    }

    static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
    // Setting bit 0x20 maps A..Z onto a..z, so one range test serves both cases. Bytes from 0x80
    // up stay above 'z' and are not letters.
    static bool IsLetter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

    void NextToken()
    {
        if (Failed())
            return;
        const std::string& s = P.Source;
        int32_t i = P.Position;
        // Every byte up to the space counts as blank, control characters and line breaks included.
        while (i < P.EndPosition && uint8_t(s[size_t(i)]) < 33)
            ++i;
        P.TokenStart = i;
        if (i >= P.EndPosition) {
            P.Position = i;
            P.TokenKind = kTokEnd;
            return;
        }
        const uint8_t c = uint8_t(s[size_t(i)]);
        // Past the end of the compiled range this gives 0, which is no digit, letter, sign or
        // point, so the scans below stop there even when Source goes on.
        auto at = [&](int32_t k) { return k < P.EndPosition ? uint8_t(s[size_t(k)]) : uint8_t(0); };
        if (c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '/') {
            P.Position = i + 1;
            P.TokenKind = kTokOperator;
            return;
        }
        // A number must begin with a digit: "5." is one, while ".5" starts with a character of
        // kind kTokOther.
        if (IsDigit(c)) {
            while (IsDigit(at(i)))
                ++i;
            if (at(i) == '.') {
                ++i;
                while (IsDigit(at(i)))
                    ++i;
            }
            if (at(i) == 'E' || at(i) == 'e') {
                ++i;
                if (at(i) == '+' || at(i) == '-')
                    ++i;
                if (!IsDigit(at(i))) {
                    // Position is moved first because TokenText cuts the detail up to it: "2e+" is
                    // reported whole.
                    P.Position = i;
                    Fail(kCalcInvalidNumber, TokenText());
                    return;
                }
                while (IsDigit(at(i)))
                    ++i;
            }
            P.Position = i;
            P.TokenKind = kTokNumber;
            const char* first = s.data() + P.TokenStart;
            const auto r = std::from_chars(first, s.data() + i, P.TokenNumber);
            // Out of range numbers become infinite or zero, as a decimal conversion gives them.
            if (r.ec == std::errc::result_out_of_range)
                P.TokenNumber = std::strtod(std::string(first, s.data() + i).c_str(), nullptr);
            else
                KOV_ASSERT_MSG(r.ec == std::errc() && r.ptr == s.data() + i, "number token");
            return;
        }
        if (IsLetter(c) || c == '_') {
            // A point belongs to the name, so a dotted name reaches the resolver as one piece.
            while (IsLetter(at(i)) || IsDigit(at(i)) || at(i) == '_' || at(i) == '.')
                ++i;
            P.Position = i;
            P.TokenKind = kTokIdent;
            return;
        }
        P.Position = i + 1;
        P.TokenKind = kTokOther;
    }

    // Index of the first command of the expression that ends at command `end`.
    int32_t ExpressionStart(int32_t end) const
    {
        // Walks backwards counting the values still needed: a command supplies one and asks for
        // its own operands. For x, y, mul the count goes 1, 2, 1, 0 and the walk ends at x.
        int32_t need = 1;
        for (int32_t i = end;; --i) {
            KOV_ASSERT_MSG(i >= 0, "operand walk past the start");
            need += OperandsOf(Cmds[size_t(i)]) - 1;
            if (need == 0)
                return i;
        }
    }

    void Emit(int32_t op, double number = 0)
    {
        CalcCommand c;
        c.Op = op;
        c.Number = number;
        Cmds.push_back(std::move(c));
    }

    void EmitCall(TRef<TCalcFunc> f)
    {
        KOV_ASSERT_MSG(f != nullptr, "call without function");
        CalcCommand c;
        // The count is read before f is moved into the command.
        c.Op = kCalcCall + f->ArgCount;
        c.Func = std::move(f);
        Cmds.push_back(std::move(c));
    }

    void RemoveAt(int32_t i)
    {
        KOV_ASSERT_MSG(i >= 0 && size_t(i) < Cmds.size(), "removing a missing command");
        Cmds.erase(Cmds.begin() + i);
    }

    double PopLast()
    {
        // Meaningful only when the last command holds a constant; the callers check that first.
        const double v = Cmds.back().Number;
        Cmds.pop_back();
        return v;
    }

    bool LastIs(int32_t op) const { return !Cmds.empty() && Cmds.back().Op == op; }

    // Multiplies the last expression by x, merging with the command that ends it: e * 2 * 3
    // becomes mulc 6, -e * 3 becomes mulc -3, and 6 / e * 2 becomes cdiv 12. A factor of 0 is
    // still emitted, so the operand is evaluated and its faults still count.
    void EmitMulConst(double x)
    {
        if (LastIs(kCalcNeg)) {
            Cmds.pop_back();
            x = -x;
        }
        int32_t op = kCalcMulC;
        if (LastIs(kCalcMulC) || LastIs(kCalcCDiv)) {
            op = Cmds.back().Op;
            x *= PopLast();
        }
        // Only a product can vanish or turn into a negation; 1 / e still needs its division.
        // Factors within 1e-8 of 1 or -1 are taken as exactly that, so e * 2 * 0.5 leaves just e.
        if (op == kCalcMulC) {
            if (std::fabs(x - 1) <= 1e-8)
                return;
            if (std::fabs(x + 1) <= 1e-8) {
                Emit(kCalcNeg);
                return;
            }
        }
        Emit(op, x);
    }

    // Adds x to the last expression, merging with its last command: e + 2 + 3 becomes addc 5, 7 -
    // e + 3 becomes csub 10, and -e + 5 becomes csub 5.
    void EmitAddConst(double x)
    {
        int32_t op = kCalcAddC;
        if (LastIs(kCalcNeg)) {
            Cmds.pop_back();
            op = kCalcCSub;
        } else if (LastIs(kCalcAddC) || LastIs(kCalcCSub)) {
            op = Cmds.back().Op;
            x += PopLast();
        }
        // A sum within 1e-8 of zero is dropped, so e + 2 - 2 is e again; for a csub what remains
        // is 0 - e, a plain negation.
        if (std::fabs(x) <= 1e-8) {
            if (op == kCalcAddC)
                return;
            Emit(kCalcNeg);
            return;
        }
        Emit(op, x);
    }

    // Both operands are the last two expressions of the list.
    void EmitBinary(char op)
    {
        const int32_t n = int32_t(Cmds.size());
        // A load takes no operands, so an expression that ends in one is that single load. This
        // makes the last command enough to tell a constant operand, and the backward walk is
        // needed only for the others.
        const bool rightConst = IsLoad(Cmds[size_t(n - 1)]);
        const int32_t rightStart = rightConst ? n - 1 : ExpressionStart(n - 1);
        const int32_t leftEnd = rightStart - 1;
        KOV_ASSERT_MSG(leftEnd >= 0, "operand walk past the start");
        const bool leftConst = IsLoad(Cmds[size_t(leftEnd)]);
        if (leftConst && rightConst) {
            // The right operand was emitted last, so it comes off first.
            const double b = PopLast();
            const double a = PopLast();
            if (op == '/' && b == 0) {
                Fail(kCalcDivisionByZero, "");
                return;
            }
            Emit(kCalcLoad, op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b);
            return;
        }
        // With the right constant removed, the left expression ends the list, where the merging
        // functions can reach its last command. Subtraction adds the negated constant and division
        // multiplies by the reciprocal: e - 3 becomes addc -3, e / 4 becomes mulc 0.25.
        if (rightConst) {
            const double c = PopLast();
            switch (op) {
            case '+': EmitAddConst(c); return;
            case '-': EmitAddConst(-c); return;
            case '*': EmitMulConst(c); return;
            default:
                if (c == 0) {
                    Fail(kCalcDivisionByZero, "");
                    return;
                }
                EmitMulConst(1 / c);
                return;
            }
        }
        if (leftConst) {
            // The constant is read before its command is erased. After that the right expression
            // is the last one, and the operation is applied to it: 10 - e becomes csub 10, 8 / e
            // becomes cdiv 8.
            const double c = Cmds[size_t(leftEnd)].Number;
            RemoveAt(leftEnd);
            switch (op) {
            case '+': EmitAddConst(c); return;
            case '-': Emit(kCalcCSub, c); return;
            case '*': EmitMulConst(c); return;
            default: Emit(kCalcCDiv, c); return;
            }
        }
        Emit(op == '+' ? kCalcAdd : op == '-' ? kCalcSub : op == '*' ? kCalcMul : kCalcDiv);
    }

    void EmitNegate()
    {
        // A constant changes its sign in place and stays a single load, so it can still be folded
        // by what follows.
        if (LastIs(kCalcLoad))
            Cmds.back().Number = -Cmds.back().Number;
        else
            Emit(kCalcNeg);
    }

    // A call whose arguments are the last argCount expressions.
    void EmitFunction(TRef<TCalcFunc> f)
    {
        // Each trailing load is one whole argument, so the loop counts how many of the last
        // arguments are constant. In f(1, x, 3) only the 3 counts, as x ends the run of loads.
        const int32_t n = f->ArgCount;
        int32_t trailing = 0;
        while (trailing < n && size_t(trailing) < Cmds.size() &&
               IsLoad(Cmds[Cmds.size() - 1 - size_t(trailing)]))
            ++trailing;
        // A function with no arguments passes this test too: if Foldable, its value at compile
        // time is frozen into the program. Whatever can change between runs must therefore not be
        // Foldable.
        if (f->Foldable && trailing == n) {
            CalcStack stack;
            // Pushed in source order, so the last argument is on top, as in a run.
            for (int32_t k = n; k > 0; --k)
                stack.Push(Cmds[Cmds.size() - size_t(k)].Number);
            double value = 0;
            bool folded = false;
            // A fold that would fault stays a call, so the run fails as it would have.
            try {
                f->Calc(stack);
                value = stack.Top;
                // The result is accepted only if the function took all its arguments and left one
                // finite value.
                folded = stack.Count == 1 && std::isfinite(value);
            } catch (const std::exception&) {
                folded = false;
            }
            if (folded) {
                Cmds.resize(Cmds.size() - size_t(n));
                Emit(kCalcLoad, value);
                return;
            }
        } else if (f->Foldable && trailing >= 1) {
            // Some of the last arguments are constant: the function may offer a variant with these
            // built in. If it declines, the full call is emitted and the loads stay.
            CalcStack stack;
            for (int32_t k = trailing; k > 0; --k)
                stack.Push(Cmds[Cmds.size() - size_t(k)].Number);
            TRef<TCalcFunc> special;
            if (f->Specialise(stack, special) && special != nullptr) {
                KOV_ASSERT_MSG(special->ArgCount < n, "a specialised function takes fewer arguments");
                // The variant's smaller argument count tells how many constants it took, and those
                // loads leave the end of the list. Going from three arguments to one removes two
                // loads and emits call(1).
                const int32_t absorbed = n - special->ArgCount;
                KOV_ASSERT_MSG(absorbed <= trailing, "a specialised function took variables");
                Cmds.resize(Cmds.size() - size_t(absorbed));
                EmitCall(std::move(special));
                return;
            }
        }
        EmitCall(std::move(f));
    }

    TRef<TCalcFunc> Resolve(int32_t start, int32_t length)
    {
        TRef<TCalcFunc> f;
        // The resolver is asked first, so a name it knows hides one of the same spelling in
        // FindFunction.
        if (P.Resolver)
            f = P.Resolver(P.Context, P.Source, start, length);
        if (f == nullptr)
            f = FindFunction(P.Source, start, length);
        return f;
    }

    bool Enter()
    {
        // Bounds the recursion of the compiler. A call with arguments uses two levels, one for its
        // list and one for the argument's Expression. Failing paths need not restore Depth, since
        // CompileExpression resets it.
        if (++P.Depth > kMaxCalcNesting) {
            Fail(kCalcExpected, fmt::format("at most {} nested levels", kMaxCalcNesting));
            return false;
        }
        return true;
    }

    void Expression()
    {
        if (!Enter())
            return;
        Term();
        while (!Failed() && (TokenIs('+') || TokenIs('-'))) {
            // The operator is read before NextToken moves TokenStart. Emitting right after each
            // right operand makes equal operators group from the left: 10 - 4 - 3 is 3.
            const char op = P.Source[size_t(P.TokenStart)];
            NextToken();
            Term();
            if (!Failed())
                EmitBinary(op);
        }
        --P.Depth;
    }

    void Term()
    {
        Factor();
        while (!Failed() && (TokenIs('*') || TokenIs('/'))) {
            const char op = P.Source[size_t(P.TokenStart)];
            NextToken();
            Factor();
            if (!Failed())
                EmitBinary(op);
        }
    }

    void Factor()
    {
        bool negate = false;
        // Signs are gathered in a loop, so a long row of them costs no nesting, and an even number
        // of minuses cancels out. They bind tighter than * and /, and may follow an operator, as
        // in 2 * -3.
        while (!Failed() && (TokenIs('+') || TokenIs('-'))) {
            if (TokenIs('-'))
                negate = !negate;
            NextToken();
        }
        if (Failed())
            return;
        if (TokenIs('(')) {
            NextToken();
            Expression();
            if (Failed())
                return;
            if (!TokenIs(')')) {
                Fail(kCalcExpected, "Operator or \")\"");
                return;
            }
            NextToken();
        } else {
            Primary();
        }
        if (!Failed() && negate)
            EmitNegate();
    }

    void Primary()
    {
        if (P.TokenKind == kTokNumber) {
            Emit(kCalcLoad, P.TokenNumber);
            NextToken();
            return;
        }
        if (P.TokenKind != kTokIdent) {
            Fail(kCalcExpected, "Expression");
            return;
        }
        // Kept before NextToken, which overwrites the token's position.
        const int32_t start = P.TokenStart;
        const int32_t length = P.Position - P.TokenStart;
        NextToken();
        if (P.ErrorCode == kCalcInvalidNumber) {
            // The name is followed by a broken number: report the name.
            P.ErrorCode = kCalcUnknownName;
            return;
        }
        TRef<TCalcFunc> f = Resolve(start, length);
        if (f == nullptr) {
            Fail(kCalcUnknownName, P.Source.substr(size_t(start), size_t(length)));
            return;
        }
        const int32_t n = f->ArgCount;
        // A function without arguments is written as a bare name; a "(" after it is left over and
        // ends in an error. With arguments, exactly n are required: one too few fails at the
        // missing comma, one too many at the closing bracket.
        if (n > 0) {
            if (!Enter())
                return;
            if (!TokenIs('(')) {
                Fail(kCalcExpected, "(");
                return;
            }
            NextToken();
            for (int32_t a = 0; a < n && !Failed(); ++a) {
                if (a > 0) {
                    if (!TokenIs(',')) {
                        Fail(kCalcExpected, ",");
                        return;
                    }
                    NextToken();
                }
                Expression();
            }
            if (Failed())
                return;
            if (!TokenIs(')')) {
                Fail(kCalcExpected, ")");
                return;
            }
            NextToken();
            --P.Depth;
        }
        EmitFunction(std::move(f));
    }
};

}  // namespace

namespace {

// The evaluator's way of running each command, so a run decides it with one jump.
constexpr int32_t kExecOp = 1;  // an arithmetic command: kExecOp + Op
// Values 1 to 10 belong to the ten arithmetic commands shifted by kExecOp, so the function kinds
// start at 11. A further arithmetic command would collide with kExecValue unless these move up.
enum : uint8_t {
    kExecGeneric = 0,
    kExecValue = 11,    // push the function's DirectValue
    kExecPlain1 = 12,
    kExecPlain2 = 13,
    kExecPlain3 = 14,
    kExecVirtual = 15,
};

uint8_t ExecOf(const CalcCommand& c)
{
    if (c.Op < kCalcCall)
        return uint8_t(kExecOp + c.Op);
    const TCalcFunc* f = c.Func.Get();
    // The choice is stored at compile time, so these fields must not change while a program uses
    // the function: clearing DirectValue, for one, would leave the run reading through null. A run
    // does not compare ArgCount with the plain function chosen, so Plain2 belongs only on a
    // function of two arguments.
    return f->DirectValue ? kExecValue
           : f->Plain1    ? kExecPlain1
           : f->Plain2    ? kExecPlain2
           : f->Plain3    ? kExecPlain3
                          : kExecVirtual;
}

// Runs once the list is final, because the compiler keeps replacing and removing commands until
// then.
void PrepareCommands(CalcProgram& program)
{
    for (CalcCommand& c : program.Commands)
        c.Exec = ExecOf(c);
}

}  // namespace

// Compiles count characters of the source from start, both clamped to the text. On failure the
// program is left empty, and an empty program runs as a success that leaves the stack alone, so
// the caller has to check the result here.
bool CompileExpression(CalcParser& parser, int32_t start, int32_t count, CalcProgram& program)
{
    program.Clear();
    const int32_t length = int32_t(std::min(parser.Source.size(), size_t(INT32_MAX)));
    start = std::clamp(start, 0, length);
    // Clamping against what is left after start also keeps start + count from overflowing.
    count = std::clamp(count, 0, length - start);
    parser.Position = start;
    parser.TokenStart = start;
    parser.EndPosition = start + count;
    parser.TokenKind = kTokEnd;
    parser.ErrorCode = kCalcNoError;
    parser.ErrorDetail.clear();
    parser.Depth = 0;
    parser.Program = &program;
    TCompiler(parser, program).Run();
    parser.Program = nullptr;
    if (parser.ErrorCode != kCalcNoError) {
        program.Clear();
        return false;
    }
    PrepareCommands(program);
    return true;
}

// A run fails when it meets a value that is not finite: a division by zero, an invalid operation
// (0/0, the root of a negative) or an overflow, wherever in the expression it happens. That is
// what the processor's sticky fault flags report, but reading them waits for every operation in
// flight, which costs more than the evaluation. Sums, differences, products and negations keep a
// value that is not finite so (inf * 0 is NaN), so only the commands that can turn one back into
// a finite value test their operands: divisions (x / inf is 0) and calls (ArcTan(inf)); the
// result is tested at the end.
namespace {

// The machine's registers: the top, the count and the flag live in locals while the program
// runs, so the commands cost no memory round trip. Nothing in the loop throws (the plain
// functions are math functions; a virtual call is caught in CallFunction), which lets the
// compiler keep them in registers; they go back to the stack only around a virtual call.
struct TRunState {
    // The top value lives outside the array: after pushing 1, 2, 3, Items holds 1 and 2, Top is 3
    // and Count is 3.
    double Top;
    int32_t Count;
    double* Items;  // room for every value a run can push (made before the run)

    void Push(double value)
    {
        // The old top is spilled to the array with no bounds check; the room was made before the
        // run.
        if (Count > 0)
            Items[Count - 1] = Top;
        Top = value;
        ++Count;
    }
    double Pop()
    {
        const double v = Top;
        --Count;
        Top = Count > 0 ? Items[Count - 1] : 0;
        return v;
    }
    // Whether the n arguments on top are finite.
    bool ArgumentsFinite(int32_t n) const
    {
        // The last argument is in Top, the others just below it: with five values and n = 3 these
        // are Items[2], Items[3] and Top. With n = 0 only Top is tested.
        bool finite = std::isfinite(Top);
        for (int32_t i = Count - n; i < Count - 1; ++i)
            finite &= std::isfinite(Items[size_t(i)]);
        return finite;
    }
};

// Room below the top for count more values; false when it cannot be had.
__attribute__((noinline)) bool ReserveStack(CalcStack& stack, size_t count)
{
    try {
        // Grow only doubles, so it may take several rounds: from 8 to hold 20 goes over 16 to 32.
        while (stack.Items.size() < size_t(stack.Count) + count)
            stack.Grow();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A function that is not plain, on the stack itself; false when it raised.
__attribute__((noinline)) bool CallFunction(TCalcFunc* f, CalcStack& stack)
{
    try {
        f->Calc(stack);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Runs the commands in order on top of whatever the stack already holds; a compiled expression
// adds one value. After false the stack holds no usable result, and it may be left in the middle
// of the program when a function raised.
bool RunProgram(const CalcProgram& program, CalcStack& stack)
{
    if (program.Commands.empty())
        return true;
    // An empty stack starts with a top of 0, so a leftover value cannot fail the finite test made
    // before a virtual call.
    if (stack.Count <= 0) {
        stack.Count = 0;
        stack.Top = 0;
    }
    // Every command pushes at most one value: the room is made once, not at every push.
    if (stack.Items.size() < size_t(stack.Count) + program.Commands.size() &&
        !ReserveStack(stack, program.Commands.size()))
        return false;
    // Taken only after the room is made, because growing may move the array.
    TRunState r{stack.Top, stack.Count, stack.Items.data()};
    // The flag is gathered instead of returning at once, which spares a branch per command; the
    // remaining commands still run and the result is refused at the end.
    bool finite = true;
    for (const CalcCommand& c : program.Commands) {
        // Commands that were not prepared are classified here, at each run.
        switch (c.Exec != kExecGeneric ? c.Exec : ExecOf(c)) {
        case kExecOp + kCalcLoad: r.Push(c.Number); break;
        case kExecOp + kCalcNeg: r.Top = -r.Top; break;
        case kExecOp + kCalcAdd: {
            const double b = r.Pop();
            r.Top += b;
            break;
        }
        case kExecOp + kCalcSub: {
            const double b = r.Pop();
            r.Top -= b;
            break;
        }
        case kExecOp + kCalcMul: {
            const double b = r.Pop();
            r.Top *= b;
            break;
        }
        case kExecOp + kCalcDiv: {
            const double b = r.Pop();
            // Only the divisor needs the test: a dividend that is not finite gives a quotient that
            // is not finite either, and a zero divisor gives infinity or NaN.
            finite &= std::isfinite(b);
            r.Top /= b;
            break;
        }
        case kExecOp + kCalcAddC: r.Top += c.Number; break;
        case kExecOp + kCalcMulC: r.Top *= c.Number; break;
        case kExecOp + kCalcCSub: r.Top = c.Number - r.Top; break;
        case kExecOp + kCalcCDiv:
            finite &= std::isfinite(r.Top);
            r.Top = c.Number / r.Top;
            break;
        // Read through the pointer at every run, so a new value of the variable takes effect
        // without compiling again.
        case kExecValue: r.Push(*c.Func->DirectValue); break;
        case kExecPlain1:
            finite &= std::isfinite(r.Top);
            r.Top = c.Func->Plain1(r.Top);
            break;
        case kExecPlain2: {
            // Tested before the pop, while both arguments are still counted. The top is the second
            // argument, the value below it the first.
            finite &= r.ArgumentsFinite(2);
            const double b = r.Pop();
            r.Top = c.Func->Plain2(r.Top, b);
            break;
        }
        case kExecPlain3: {
            finite &= r.ArgumentsFinite(3);
            const double cc = r.Pop();
            const double b = r.Pop();
            r.Top = c.Func->Plain3(r.Top, b, cc);
            break;
        }
        default: {
            finite &= r.ArgumentsFinite(c.Op - kCalcCall);
            // The function works on the real stack, so the registers are written back first and
            // reloaded afterwards; its pushes may have moved the array as well.
            stack.Top = r.Top;
            stack.Count = r.Count;
            const bool called = CallFunction(c.Func.Get(), stack);
            r = {stack.Top, stack.Count, stack.Items.data()};
            if (!called)
                return false;
            // A function that pushed more than it took leaves less room for the rest.
            if (stack.Items.size() < size_t(stack.Count) + program.Commands.size() &&
                !ReserveStack(stack, program.Commands.size()))
                return false;
            // ReserveStack may have moved the array after the reload above.
            r.Items = stack.Items.data();
            break;
        }
        }
    }
    stack.Top = r.Top;
    stack.Count = r.Count;
    return finite && std::isfinite(r.Top);
}

std::string ListCalcProgram(const CalcProgram& program)
{
    // Indexed by Op, so the order must be that of the command codes.
    static const char* const kNames[] = {"load", "neg",  "add",  "sub",  "mul",
                                         "div",  "addc", "mulc", "csub", "cdiv"};
    std::string out;
    // One command per line; x * 2 + 1 with a variable x lists as "call x", "mulc 2", "addc 1".
    for (const CalcCommand& c : program.Commands) {
        if (c.Op >= kCalcCall) {
            const int32_t n = c.Op - kCalcCall;
            out += n == 0 ? fmt::format("call {}", c.Func->Name)
                          : fmt::format("call({}) {}", n, c.Func->Name);
        } else if (c.Op == kCalcLoad || c.Op >= kCalcAddC) {
            out += fmt::format("{} {}", kNames[c.Op], c.Number);
        } else {
            out += kNames[c.Op];
        }
        out += '\n';
    }
    return out;
}

}  // namespace kov
