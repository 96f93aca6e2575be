/*
 * Exercises the life cycle of reference-counted objects: counting, disposal, and the list of live
 * objects behind the leak report. Small subclasses each go wrong in one way while being built or
 * disposed, and the tests compare the assertion text that comes out. Where a failed release leaves
 * the memory allocated, a static Kill deletes the object, or it would stay counted as live. The
 * report tests create objects on purpose and must read the report before freeing them.
 */
#include "KovTest.h"
#include "SysObj.h"
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace kov {
namespace {

// Counts disposals in an int that belongs to the test, so the number can still be read once the
// object is gone. That int must outlive the object.
struct TCounted : TRefObject {
    int* Disposals;
    explicit TCounted(int* d) : Disposals(d) {}
    void Dispose() override
    {
        ++*Disposals;
        // The release path checks for this chained call; leaving it out makes Free throw, as
        // TForgetsDispose shows.
        TRefObject::Dispose();
    }
};

struct TForgetsDispose : TRefObject {
    void Dispose() override {}  // never calls the inherited Dispose
    // Deletes directly, past the reference count, for use after Free has thrown.
    static void Kill(TForgetsDispose* p) { delete p; }
    ~TForgetsDispose() override = default;
};

struct TThrowsInDispose : TRefObject {
    void Dispose() override { throw EConvertError("boom"); }
    static void Kill(TThrowsInDispose* p) { delete p; }
};

struct TNeverChained : TRefObject {
    // The tag selects a base constructor that leaves the object marked as if the inherited Create
    // had not run, which New and Free both report.
    TNeverChained() : TRefObject(TSkipCreate::Tag) {}
    static void Kill(TNeverChained* p) { delete p; }
};

// The exception is caught inside Dispose because one that escaped would be reported as an
// unhandled exception, as with TThrowsInDispose. Its text goes to a string outside the object,
// which is gone when the test reads it.
struct TFreesItselfInDispose : TRefObject {
    std::string* Seen;
    explicit TFreesItselfInDispose(std::string* seen) : Seen(seen) {}
    void Dispose() override
    {
        TRefObject::Dispose();
        try {
            Free(this);  // the count is already 0
        } catch (const EAssertionFailed& e) {
            *Seen = e.what();
        }
    }
};

TEST(RefObject, DisposeRunsOnceAtTheLastReference)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto* o = new TCounted(&disposals);
    // The creator holds the first reference. AddRef makes 2, the first Free brings it to 1 without
    // disposing, and the second brings it to 0 and disposes.
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(TRefObject::AddRef(o), 2);
    Free(o);
    EXPECT_EQ(disposals, 0);
    EXPECT_EQ(o->RefCount(), 1);
    Free(o);
    EXPECT_EQ(disposals, 1);
}

TEST(RefObject, NilIsHarmless)
{
    Free(nullptr);
    EXPECT_EQ(TRefObject::AddRef(nullptr), 0);
    EXPECT_EQ(TRefObject::Release(nullptr), 0);
}

TEST(RefObject, ReleaseToZeroDisposesAndReturnsZero)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto* o = new TCounted(&disposals);
    TRefObject::AddRef(o);
    EXPECT_EQ(TRefObject::Release(o), 1);
    EXPECT_EQ(TRefObject::Release(o), 0);
    EXPECT_EQ(disposals, 1);
}

TEST(RefObject, HandlesShareAndAdopt)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    {
        // The inner scope ends the handles' lives before the disposal count is checked.
        TRef<TCounted> a = New<TCounted>(&disposals);
        TRef<TCounted> b = a;  // shares
        EXPECT_EQ(a->RefCount(), 2);
        // Moving hands over b's reference instead of adding one, so b ends up empty and the count
        // stays 2, even though the new handle has the base type.
        TRef<TRefObject> base = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
        // Share adds a reference of its own to a raw pointer, so 2 becomes 3. The closing brace
        // drops c, base and a, which leads to a single disposal.
        TRef<TCounted> c = TRef<TCounted>::Share(a.Get());
        EXPECT_EQ(a->RefCount(), 3);
    }
    EXPECT_EQ(disposals, 1);
}

TEST(RefObject, MissingInheritedDisposeIsReported)
{
    auto* o = new TForgetsDispose;
    // The expected text stops just before the line number, so moving code within SysObj.cpp does
    // not break the test.
    KOV_EXPECT_THROW_MSG(Free(o), EAssertionFailed,
                         "Error: inherited TForgetsDispose.Dispose not called! (SysObj.cpp, line ");
    TForgetsDispose::Kill(o);  // the release path stopped before returning the memory
}

TEST(RefObject, ExceptionInDisposeKeepsTheObjectAlive)
{
    // Compared against a starting value, as objects made at start-up may already be listed.
    const size_t before = LiveObjectCount();
    auto* o = new TThrowsInDispose;
    KOV_EXPECT_THROW_MSG(Free(o), EAssertionFailed,
                         "Unhandled Exception at \"TThrowsInDispose\" Disposing");
    EXPECT_EQ(LiveObjectCount(), before + 1);
    TThrowsInDispose::Kill(o);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(RefObject, ConstructorThatNeverChainedIsReported)
{
    test::TLeakCheck leaks;
    KOV_EXPECT_THROW_MSG(New<TNeverChained>(), EAssertionFailed,
                         "No Inherited Create call at TNeverChained");
    // Freed without the check: the release path disposes, then names the missing Create.
    auto* o = new TNeverChained;
    KOV_EXPECT_THROW_MSG(Free(o), EAssertionFailed,
                         "Error: inherited TNeverChained.Create not called!");
    TNeverChained::Kill(o);
}

TEST(RefObject, FreeInsideDisposeIsADuplicateFree)
{
    test::TLeakCheck leaks;
    std::string seen;
    // The outer Free finishes normally; the nested one throws, and its message lands in seen.
    Free(new TFreesItselfInDispose(&seen));
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(seen.rfind("Dupliacte free or _release at TFreesItselfInDispose (SysObj.cpp, line ", 0),
              0u)
        << seen;
}

TEST(RefObject, CountsChangeAtomicallyAcrossThreads)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto* o = new TCounted(&disposals);
    std::vector<std::thread> threads;
    // Each AddRef is paired with a Free, so the count cannot drop below the creator's 1 while the
    // threads run. Over 40000 pairs, a lost update would show as a final count other than 1 or an
    // early disposal.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([o] {
            for (int i = 0; i < 10000; ++i) {
                TRefObject::AddRef(o);
                Free(o);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(o->RefCount(), 1);
    Free(o);
    EXPECT_EQ(disposals, 1);
}

// Classes named C0..C129 for the leak report.
template <int N>
struct C : TRefObject {};

// The comma fold runs left to right, so the objects are made in the order C<0>, C<1> and so on,
// each of a distinct class.
template <int... N>
void MakeLeaks(std::vector<TRefObject*>& out, std::integer_sequence<int, N...>)
{
    (out.push_back(new C<N>), ...);
}

TEST(LeakReport, GroupsByClassLastClassFirst)
{
    // Objects the modules made at start-up may be on the list too; the classes seen last
    // come first, so the report begins with ours.
    test::TLeakCheck leaks;
    int d = 0;
    std::vector<TRefObject*> objs = {new TCounted(&d), new TCounted(&d), new C<1>};
    const size_t size = objs[0]->InstanceSize();
    EXPECT_GE(size, sizeof(TCounted));
    // The bytes are summed per class: two objects of 24 bytes would read "TCounted: 2 (48 bytes)".
    // InstanceSize may exceed sizeof, so the text is built from the former.
    const std::string expected = "C<1>: 1 (" + std::to_string(objs[2]->InstanceSize()) +
                                 " bytes)\r\nTCounted: 2 (" + std::to_string(2 * size) +
                                 " bytes)\r\n";
    const std::string report = BuildLeakReport();
    EXPECT_EQ(report.substr(0, expected.size()), expected) << report;
    for (auto* o : objs)
        Free(o);
}

TEST(LeakReport, EndsInDotsPast128Classes)
{
    test::TLeakCheck leaks;
    std::vector<TRefObject*> objs;
    // C<0> to C<128> make 129 classes, one over the limit.
    MakeLeaks(objs, std::make_integer_sequence<int, 129>());
    const std::string report = BuildLeakReport();
    EXPECT_TRUE(report.ends_with("bytes)\r\n...")) << report.substr(report.size() - 40);
    EXPECT_NE(report.find("C<0>: 1"), std::string::npos);
    // The class made last is missing although late classes are printed first, so the limit applies
    // in order of first appearance, before the order is reversed.
    EXPECT_EQ(report.find("C<128>"), std::string::npos);
    for (auto* o : objs)
        Free(o);
}

TEST(LeakReport, WritesMemleaksFileOnlyWhenSomethingLeaked)
{
    std::remove("memleaks.txt");
    // If start-up objects are already live, a file would be right, so this half is skipped.
    if (LiveObjectCount() == 0) {
        WriteLeakReport();
        EXPECT_FALSE(std::ifstream("memleaks.txt").good());
    }
    int d = 0;
    auto* o = new TCounted(&d);
    WriteLeakReport();
    std::ifstream f("memleaks.txt", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str().rfind("Memory Leaks\r\n\r\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("TCounted: 1 ("), std::string::npos) << text.str();
    Free(o);
    std::remove("memleaks.txt");
}

TEST(LeakReport, ObjectsMadeWhileTheListIsOffStayOffIt)
{
    const size_t before = LiveObjectCount();
    SetLiveObjectList(false);
    int d = 0;
    auto* o = new TCounted(&d);
    SetLiveObjectList(true);
    EXPECT_EQ(LiveObjectCount(), before);
    // Freeing an object that was never listed must not lower the count, even with the list on
    // again.
    Free(o);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(LeakReport, AnUnlistedScopeKeepsOnlyItsOwnThreadsObjectsOffTheList)
{
    const size_t before = LiveObjectCount();
    int d = 0;
    TCounted* mine;
    TCounted* other = nullptr;
    {
        TUnlistedObjects unlisted;
        mine = new TCounted(&d);
        // Joined inside the scope, so the other object is certainly made while this thread's scope
        // is active.
        std::thread([&] { other = new TCounted(&d); }).join();
    }
    EXPECT_EQ(LiveObjectCount(), before + 1);  // the other thread's object is listed
    Free(mine);
    Free(other);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(CommonException, DefaultMessageNamesTheClass)
{
    EXPECT_STREQ(EConvertError().what(), "Harbel Exception: \"EConvertError\"");
    EXPECT_EQ(EConvertError("bad").Message(), u"bad");
    // Message gives UTF-16 while what gives UTF-8: U+00E9 becomes the bytes C3 A9.
    EXPECT_EQ(EConvertError(UnicodeString(u"\u00e9")).what(), std::string("\xc3\xa9"));
}

}  // namespace
}  // namespace kov
