// qxCalcUtils - what expressions call: function objects and the process-wide function table.
#include "qxCalcUtils.h"
#include "qxCalcSplines.h"
#include "SysLock.h"
#include "qxByteStringUtils.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <array>
#include <atomic>
#include <cmath>
#include <math.h>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

namespace kov {

// Implements the function objects that expressions call and the shared table that finds them by
// name. The first lookup or registration builds the table under a system lock, and later lookups
// walk one bucket's linked list without it. A function found there goes to the compiler as a
// counted reference, and its Calc then works in place on the evaluator's stack. Entries are linked
// before they are published, which lets readers run beside a registration.
TCalcFunc::TCalcFunc(std::string name, int32_t argCount, bool foldable)
    : Name(std::move(name)), ArgCount(argCount), Foldable(foldable)
{
}

bool TCalcFunc::Specialise(CalcStack&, TRef<TCalcFunc>&) { return false; }

void TPowerOptFunc::Calc(CalcStack& stack)
{
    // The last argument is on top, so the exponent comes off first: Power(2, 3) pops 3, then
    // replaces the 2 with 8.
    const double exponent = stack.Pop();
    stack.Top = std::pow(stack.Top, exponent);
}

bool TPowerOptFunc::Specialise(CalcStack& constArgs, TRef<TCalcFunc>& out)
{
    // Only the exponent, the top constant, matters. The comparison is negated so that a NaN
    // exponent also keeps the general call.
    if (constArgs.Count < 1 || !(std::fabs(constArgs.Top - 2) <= 1e-6))
        return false;
    // Sqr takes just the remaining argument, so Power(x, 2) becomes Sqr(x). An empty lookup result
    // returns false and leaves the call unchanged.
    out = FindFunction("Sqr");
    return out != nullptr;
}

namespace {

// Must stay a power of two, because BucketOf masks with this value minus one.
constexpr int32_t kFunctionBuckets = 16;

struct TFunctionTable {
    std::array<std::atomic<TMathFunc*>, kFunctionBuckets> Buckets{};
    std::atomic<bool> Built{false};
    TSysLock Lock{};
    bool LockMade = false;
};

TFunctionTable& Table()
{
    static TFunctionTable table;
    return table;
}

// The table lock is a pooled system lock made once; the mutex only guards its making.
std::mutex& TableLockGuard()
{
    static std::mutex m;
    return m;
}

class TTableLock {
public:
    TTableLock()
    {
        TFunctionTable& t = Table();
        {
            std::lock_guard<std::mutex> g(TableLockGuard());
            if (!t.LockMade) {
                InitSysLock(t.Lock);
                t.LockMade = true;
            }
        }
        EnterSysLock(t.Lock);
    }
    ~TTableLock() { LeaveSysLock(Table().Lock); }
};

uint32_t BucketOf(const UnicodeString& name)
{
    // Lookup searches a single bucket, so names that SameText treats as equal must hash alike
    // here.
    return HashUnicodeTextPart(name, 1, int32_t(name.size())) & (kFunctionBuckets - 1);
}

// Pushes onto the front of the bucket; readers see the old head or the new one, both whole.
void Publish(TMathFunc* f)
{
    std::atomic<TMathFunc*>& head = Table().Buckets[BucketOf(UTF8ToUnicode(f->Name))];
    TMathFunc* old = head.load(std::memory_order_acquire);
    for (;;) {
        // The link is written before the exchange releases f to readers. A failed exchange reloads
        // old, so the link is set again on the next pass.
        f->NextInTable = old;
        if (head.compare_exchange_weak(old, f, std::memory_order_release,
                                       std::memory_order_acquire))
            return;
        std::this_thread::yield();
    }
}

double RandomUnit() { return Random(2147483647) * 4.656612877414201e-10; }
double Sqr(double x) { return x * x; }
double Cotan(double x) { return 1 / std::tan(x); }
// Keeps the sign of x: Frac(-1.25) is -0.25.
double Frac(double x) { return x - std::trunc(x); }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double x) { return std::nearbyint(x); }
// The smallest whole number not below x as a 32-bit integer: beyond that range it saturates, and
// NaN gives 0, so no value of a project file is undefined behaviour.
double Ceil32(double x)
{
    if (std::isnan(x))
        return 0;
    const double c = std::ceil(x);
    if (c >= 2147483647.0)
        return 2147483647.0;
    if (c <= -2147483648.0)
        return -2147483648.0;
    return double(int32_t(c)) + 0.0;  // + 0.0: Ceil(-0.5) is 0, not -0
}
// t is not clamped: Lerp(10, 20, 0.25) is 12.5 and Lerp(10, 20, 2) is 30.
double Lerp(double a, double b, double t) { return (b - a) * t + a; }
// isless never raises the invalid flag for NaN, which would fail the run.
double MinOf(double a, double b) { return std::isless(a, b) ? a : b; }
// With a NaN argument the comparison is false, so Max returns a while Min returns b: Max(1, NaN)
// is 1, Min(1, NaN) is NaN.
double MaxOf(double a, double b) { return std::islessequal(a, b) ? b : a; }
// The C library's own functions are called directly, without a wrapper of ours between.
constexpr double (*Libm1(double (*fn)(double)))(double) { return fn; }
constexpr double (*Libm2(double (*fn)(double, double)))(double, double) { return fn; }

template <class T, class... A>
void Enter(A&&... args)
{
    // Detach hands the new object's reference to the table, which holds it until
    // FreeFunctionTable.
    Publish(New<T>(std::forward<A>(args)...).Detach());
}

// Under the table lock.
void BuildFunctionTable()
{
    Enter<TMathConst>("Pi", 3.141592653589793);
    Enter<TMathWrapper1Ext>("Sin", Libm1(&::sin), true);
    Enter<TMathWrapper1Ext>("Cos", Libm1(&::cos), true);
    Enter<TMathWrapper1Ext>("Tan", Libm1(&::tan), true);
    Enter<TMathWrapper1Ext>("Cotan", &Cotan, true);
    Enter<TMathWrapper1Ext>("ArcSin", Libm1(&::asin), true);
    Enter<TMathWrapper1Ext>("ArcCos", Libm1(&::acos), true);
    Enter<TMathWrapper1Ext>("ArcTan", Libm1(&::atan), true);
    Enter<TMathWrapper2Ext>("ArcTan2", Libm2(&::atan2), true);
    Enter<TMathWrapper2Ext>("Hypot", Libm2(&::hypot), true);
    Enter<TMathWrapper1Ext>("Sqrt", Libm1(&::sqrt), true);
    Enter<TPowerOptFunc>("Power");
    Enter<TPowerOptFunc>("Pow");
    Enter<TMathWrapper1>("Sqr", &Sqr, true);
    Enter<TMathWrapper1>("Abs", Libm1(&::fabs), true);
    Enter<TMathWrapper1Ext>("Frac", &Frac, true);
    Enter<TMathWrapper1>("Round", &RoundEven, true);
    Enter<TMathWrapper1>("Trunc", Libm1(&::trunc), true);
    Enter<TMathWrapper1>("Ceil", &Ceil32, true);
    Enter<TMathWrapper3>("Lerp", &Lerp, true);
    // Not foldable, or compiling would freeze one random draw into the program as a constant.
    Enter<TMathWrapper0>("Rnd", &RandomUnit, false);
    Enter<TMathWrapper2>("Min", &MinOf, true);
    Enter<TMathWrapper2>("Max", &MaxOf, true);
    // Stored last with release order, so a thread that reads true also sees the entries above.
    Table().Built.store(true, std::memory_order_release);
}

void EnsureTable()
{
    if (Table().Built.load(std::memory_order_acquire))
        return;
    TTableLock lock;
    // Checked again under the lock, since another thread may have built the table while this one
    // waited.
    if (!Table().Built.load(std::memory_order_relaxed))
        BuildFunctionTable();
}

TRef<TCalcFunc> Lookup(const UnicodeString& name)
{
    EnsureTable();
    // The walk starts at the newest entry, so a later registration hides an earlier one of the
    // same name.
    TMathFunc* f = Table().Buckets[BucketOf(name)].load(std::memory_order_acquire);
    for (; f; f = f->NextInTable)
        if (SameText(UTF8ToUnicode(f->Name), name))
            return TRef<TCalcFunc>::Share(f);
    return {};
}

}  // namespace

TRef<TCalcFunc> FindFunction(std::string_view name) { return Lookup(UTF8ToUnicode(name)); }

TRef<TCalcFunc> FindFunction(std::string_view source, int32_t start, int32_t length)
{
    // Only the start is checked against the text; substr shortens a length that runs past the end.
    if (start < 0 || length <= 0 || size_t(start) >= source.size())
        return {};
    return FindFunction(source.substr(size_t(start), size_t(length)));
}

void RegisterFunction(TRef<TMathFunc> function)
{
    KOV_ASSERT(function != nullptr);
    // The built-ins must go in first; built later, they would be pushed in front of this entry and
    // hide it.
    EnsureTable();
    TTableLock lock;
    Publish(function.Detach());
}

// Lookups walk the lists without the lock, so none may be running on another thread during this
// call.
void FreeFunctionTable()
{
    TTableLock lock;
    TFunctionTable& t = Table();
    t.Built.store(false, std::memory_order_release);
    for (std::atomic<TMathFunc*>& head : t.Buckets) {
        TMathFunc* f = head.exchange(nullptr, std::memory_order_acq_rel);
        while (f) {
            // Read before the release, which may destroy f. A function still referenced by a
            // compiled program outlives the table.
            TMathFunc* next = f->NextInTable;
            TRefObject::Release(f);
            f = next;
        }
    }
}

}  // namespace kov
