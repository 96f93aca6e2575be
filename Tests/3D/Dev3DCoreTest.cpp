// The abstract 3D API with a back end that draws nothing: devices, renderers, operators, the
// engine hook; and the GL back end's pieces that need no GPU.
#include "Dev3DCore.h"
#include "GLBuffers.h"
#include "GLShader.h"
#include "GLShaderSources.h"
#include "GLWrapper.h"
#include "GlTestUtil.h"
#include "KovTest.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace {

// Drives the abstract 3D layer through two stubs: a renderer that counts Resize calls and
// otherwise answers with failure or nothing, and a shader that notes the stages it is asked to
// compile. The device and operator tests watch those records, the device's list and the reference
// counts, under a leak check declared first so that it is destroyed after the objects it watches.
// The later tests feed parameter lists, log lines, matrices, shader text and the memory pool
// directly. The selected back end and the engine are program-wide, so the test that swaps them
// must restore them.
class TCountingRenderer : public T3DRenderer {
public:
    using T3DRenderer::T3DRenderer;
    int Resizes = 0;
    void Resize() override { ++Resizes; }
    bool BeginFrame() override { return false; }
    bool EndFrame() override { return false; }
    bool Present(std::span<const TRect>, std::span<const TRect>, int32_t) override { return false; }
    bool Clear(std::span<const TRect>, int32_t, uint32_t, float, uint8_t) override { return false; }
    bool ReservedQuery() override { return false; }
    bool SetRenderTarget(T3DSurface*, uint8_t) override { return false; }
    bool SetRenderTargets(std::span<T3DSurface* const>, int32_t) override { return false; }
    T3DSurface* CurrentTarget() override { return nullptr; }
    bool GetBackBuffer(T3DSurface*&) override { return false; }
    bool SetViewport(const TRect&, float, float) override { return false; }
    bool DrawVertexList(std::span<T3DTexture* const>, int32_t, T3DVertexList*,
                        TDrawOperator*) override
    {
        return false;
    }
    bool SetTexture(int32_t, T3DTexture*) override { return false; }
    TRef<T3DTexture> CreateTexture(uint8_t, TSize, TSize, bool) override { return nullptr; }
    TRef<T3DTexture> CreateVolumeTexture(int32_t, int32_t, int32_t) override { return nullptr; }
    TRef<T3DVertexList> CreateVertexList(int32_t, uint8_t, int32_t) override { return nullptr; }
    bool CopyRects(TRefObject*, TRefObject*, std::span<const TRect>, std::span<const TRect>,
                   int32_t) override
    {
        return false;
    }
    bool SetTransform(uint8_t, const TMatrix4&) override { return false; }
    bool SetCullNone(bool) override { return false; }
    TPointF PixelOffset() override { return {}; }
    bool SetOverrideOperator(TDrawOperator*) override { return false; }
    bool SetShaderConstant(int32_t, std::span<const float>) override { return false; }
};

// A shader whose compiler accepts stage 1 and refuses stage 0, so the base class's Compile can be
// watched meeting a failure first.
class TNullShader : public TDevShader {
public:
    using TDevShader::TDevShader;
    // One digit per CompileText call, in the order of the calls.
    std::string Stages;
    bool CompileText(uint8_t stage, std::string_view) override
    {
        Stages += char('0' + stage);
        return stage == 1;
    }
    TRef<TDrawOperator> CreateOperator(T3DRenderer*) override { return nullptr; }
};

TEST(Dev3DCore, SetBoundsResizesRenderersOnlyOnARealChange)
{
    test::TLeakCheck leaks;
    auto device = New<TDrawDevice>(7u);
    EXPECT_EQ(device->WindowHandle(), 7u);
    auto a = New<TCountingRenderer>(device.Get());
    // Two renderers, because a change has to reach each one in the list and not just the first or
    // the last.
    auto b = New<TCountingRenderer>(device.Get());
    struct Case {
        TRect Bounds;
        TPoint Origin;
        bool Full;
        // The count runs on from row to row; it is not the number of calls made by this row.
        int Resizes;  // after the call, per renderer
        const char* Why;
    };
    // The rows are steps of one sequence, each compared with the state the row before left, so
    // they can't be reordered. Row five has other numbers than row four, but both rectangles are
    // empty and count as equal, so the count stays at 3.
    const Case cases[] = {
        {{0, 0, 100, 50}, {5, 6}, false, 1, "new bounds"},
        {{0, 0, 100, 50}, {5, 6}, false, 1, "the same values call nobody"},
        {{0, 0, 100, 50}, {5, 6}, true, 2, "a new flag alone"},
        {{0, 0, 0, 10}, {5, 6}, true, 3, "to empty"},
        {{3, 3, 3, 0}, {5, 6}, true, 3, "from one empty rectangle to another"},
        {{3, 3, 3, 0}, {0, 0}, true, 4, "a new origin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        device->SetBounds(c.Bounds, c.Origin, c.Full);
        EXPECT_EQ(a->Resizes, c.Resizes);
        EXPECT_EQ(b->Resizes, c.Resizes);
    }
    device->SetBounds({10, 20, 110, 70}, {4, 8}, false);
    // The client rectangle takes its corner from the origin and only its size from the bounds: 4 +
    // (110 - 10) = 104 and 8 + (70 - 20) = 58. The bounds' own corner (10, 20) plays no part.
    const TRect client = device->GetClientRect();
    EXPECT_EQ(client.Left, 4);
    EXPECT_EQ(client.Right, 104);
    EXPECT_EQ(client.Bottom, 58);
    EXPECT_EQ(device->GetSize().Width, 100);
}

TEST(Dev3DCore, DisposedDevicesLeaveTheirRenderersAliveAndFreeOwnedObjects)
{
    test::TLeakCheck leaks;
    auto device = New<TDrawDevice>(0u);
    auto a = New<TCountingRenderer>(device.Get());
    auto b = New<TCountingRenderer>(device.Get());
    TRefObject* owned = new TCountingRenderer(device.Get());
    device->AddOwnedObject(owned);  // the device holds its only reference now
    // Renderers enter the list on construction, so the owned one counts beside a and b.
    EXPECT_EQ(device->Renderers().size(), 3u);
    auto extra = New<TCountingRenderer>(device.Get());
    extra.Reset();
    EXPECT_EQ(device->Renderers().size(), 3u) << "a freed renderer leaves the list";
    // Losing the device clears the back pointer of each surviving renderer; one that kept it would
    // point at freed memory.
    device.Reset();
    EXPECT_EQ(a->Device(), nullptr);
    EXPECT_EQ(b->Device(), nullptr);
    // The device's list holds no references: the one left is the TRef above, and the device took
    // none away when it went.
    EXPECT_EQ(a->RefCount(), 1);
}

TEST(Dev3DCore, OwnedObjectsCanMoveBetweenDevices)
{
    test::TLeakCheck leaks;
    auto first = New<TDrawDevice>(0u);
    auto second = New<TDrawDevice>(0u);
    // Another device serves as the owned object here simply because it is reference counted.
    auto obj = New<TDrawDevice>(0u);
    TDrawDevice* raw = obj.Get();
    // Detach gives up the reference without releasing it, so the device takes over the count of 1
    // and raw stays valid as long as some owner holds it.
    first->AddOwnedObject(obj.Detach());
    EXPECT_FALSE(second->RemoveOwnedObject(raw)) << "not there";
    // Removal hands the reference back to the caller instead of releasing it, which is why raw can
    // go to the second device with no extra count. The test stops on failure here, as two owners
    // of one reference would free the object twice.
    ASSERT_TRUE(first->RemoveOwnedObject(raw));
    second->AddOwnedObject(raw);
    first.Reset();
    EXPECT_EQ(raw->RefCount(), 1) << "the first device no longer frees it";
    second.Reset();  // frees it: the leak check sees nothing left
}

TEST(Dev3DCore, DrawOperatorsNeedShaderAndRendererAndHoldTheShader)
{
    test::TLeakCheck leaks;
    auto device = New<TDrawDevice>(0u);
    auto renderer = New<TCountingRenderer>(device.Get());
    auto shader = New<TNullShader>(bmPremultiplied, 3);
    EXPECT_EQ(shader->BlendMode, bmPremultiplied);
    EXPECT_EQ(shader->ConstantCount, 3);
    EXPECT_THROW(New<TDrawOperator>(nullptr, renderer.Get()), EAssertionFailed);
    EXPECT_THROW(New<TDrawOperator>(shader.Get(), nullptr), EAssertionFailed);
    {
        auto op = New<TDrawOperator>(shader.Get(), renderer.Get());
        // One reference is held here and one by the operator. The two refused constructions above
        // must have left none behind, or the count would be higher.
        EXPECT_EQ(shader->RefCount(), 2);
    }
    EXPECT_EQ(shader->RefCount(), 1);
    // The base Compile runs both stages and needs both.
    EXPECT_FALSE(shader->Compile("x"));
    // Stage 1 was still tried after stage 0 had failed: the base class doesn't stop at the first
    // error, so both stages get to report theirs.
    EXPECT_EQ(shader->Stages, "01");
}

TEST(Dev3DCore, WithoutABackEndThereIsNoEngineAndNoOperator)
{
    // The test program links the GL back end; take it away for a moment.
    const T3DBackEnd& gl = Current3DBackEnd();
    EXPECT_STREQ(gl.Name, "gl");
    // The calls below expect no engine, so one made by an earlier test has to be gone before the
    // back end changes.
    FinishDev3DCoreModule();
    Select3DBackEnd(kNo3DBackEnd);
    EXPECT_FALSE(Current3DBackEnd().IsAvailable());
    EXPECT_EQ(GetEngine(), nullptr);
    // Asked again to see that a failed first attempt leaves nothing half made behind.
    EXPECT_EQ(GetEngine(), nullptr);
    auto device = New<TDrawDevice>(0u);
    auto renderer = New<TCountingRenderer>(device.Get());
    EXPECT_FALSE(CreateOperatorFromCode(renderer.Get(), "code", 0, 0));
    // Only EXPECT checks stand between the switch and this line. An ASSERT there would leave the
    // function early and keep the empty back end for the tests that follow.
    Select3DBackEnd(gl);
    T3DEngine* engine = GetEngine();
    // The earlier null answers must not have been remembered, now that a back end is there again.
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(GetEngine(), engine);
    EXPECT_TRUE(engine->IsAvailable());
    EXPECT_TRUE(Current3DBackEnd().IsAvailable());
    EXPECT_FALSE(CreateOperatorFromCode(nullptr, "code", 0, 0));
}

TEST(GLBuffers, ParameterListsAreRunningSums)
{
    TGLParamsList p;
    const TGLParamType kinds[] = {glpt_Vector4, glpt_Vector4, glpt_Vector4};
    const std::string_view names[] = {"POSITION", "TEXCOORD"};
    p.Init(kinds, names);
    EXPECT_EQ(p.Count, 3);
    // There is one offset more than there are parameters: the last, 48, is the end of the list and
    // equals Size. Each vector takes 4 floats of 4 bytes.
    EXPECT_EQ(p.Offsets, (std::vector<int32_t>{0, 16, 32, 48}));
    EXPECT_EQ(p.Size, 48);
    EXPECT_EQ(p.Names[1], "TEXCOORD");
    EXPECT_EQ(p.Names[2], "") << "names run out";
    const TGLParamType mixed[] = {glpt_Matrix, glpt_Float, glpt_Vector2, glpt_Word};
    // The second Init on the same object has to replace the old offsets, not append to them.
    p.Init(mixed);
    // The sizes are 64, 4, 8 and 2 bytes, summed without padding: 64 + 4 = 68, 68 + 8 = 76, 76 + 2
    // = 78.
    EXPECT_EQ(p.Offsets, (std::vector<int32_t>{0, 64, 68, 76, 78}));
    EXPECT_THROW(GLParamSize(6), EAssertionFailed);
    // A matrix has a size but no component count, so asking for one is an error of the caller.
    EXPECT_THROW(GLParamComponents(glpt_Matrix), EAssertionFailed);
}

TEST(GLBuffers, FailedResultsBecomeLogLines)
{
    test::TLogCapture log;
    // Both checks return true for a failure, the reverse of a success flag, and a good result
    // writes no line.
    EXPECT_FALSE(CheckGLResult(kGLOk));
    EXPECT_FALSE(CheckGLError(kGLOk));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(CheckGLResult(kGLFail));
    EXPECT_TRUE(CheckGLResult(GLErrorResult(0x0502)));  // GL_INVALID_OPERATION
    EXPECT_TRUE(CheckGLError(GLErrorResult(0x0505)));   // GL_OUT_OF_MEMORY
    EXPECT_TRUE(CheckGLResult(kGLFalse)) << "S_FALSE counts as a failure";
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0], u"DX11Wrapper err = 4005 16389");
    EXPECT_EQ(log.Lines()[1], u"DX11Wrapper err = 0502 1282");
    EXPECT_EQ(log.Lines()[2], u"DX11Error code= 1285");
    // Each wrapper line shows one value twice, in hex with at least four digits and as a signed
    // decimal. With the top bit set the second form turns negative.
    EXPECT_EQ(log.Lines()[3], u"DX11Wrapper err = 80000001 -2147483647");
}

TEST(GLBuffers, MatrixProductsAccumulateInDoubleAndTranspose)
{
    TMatrix4 a = IdentityMatrix4(), b = IdentityMatrix4();
    a.M[0][1] = 2;
    a.M[3][0] = 5;
    b.M[1][0] = 3;
    b.M[0][3] = 7;
    const TMatrix4 p = MultiplyMatrix4(a, b);
    // Rows of a meet columns of b: 1 * 1 + 2 * 3 = 7. With the factors swapped this element would
    // be 1 + 7 * 5 = 36, so the test also fixes the order of the arguments.
    EXPECT_EQ(p.M[0][0], 1 + 2 * 3);
    EXPECT_EQ(p.M[0][3], 7);
    EXPECT_EQ(p.M[3][3], 5 * 7 + 1);
    const TMatrix4 t = TransposeMatrix4(a);
    EXPECT_EQ(t.M[1][0], 2);
    EXPECT_EQ(t.M[0][3], 5);
    // Single products summed in double: 1e8 + 1 - 1e8 stays 1.
    TMatrix4 c, d;
    // Floats near 1e8 are 8 apart, so a float sum would lose the 1 and end at 0.
    c.M[0][0] = 1e8f;
    c.M[0][1] = 1;
    c.M[0][2] = -1e8f;
    d.M[0][0] = d.M[1][0] = d.M[2][0] = 1;
    EXPECT_EQ(MultiplyMatrix4(c, d).M[0][0], 1);
}

TEST(GLShaderCode, CodeIsKeptAsItIsAndTextNeedsTheCompiler)
{
    TShadersCode code;
    EXPECT_FALSE(code.Has(0));
    EXPECT_FALSE(code.SetCode(2, BuiltInShader(bsColorPS))) << "no third stage";
    EXPECT_TRUE(code.SetCode(1, BuiltInShader(bsColorPS)));
    EXPECT_TRUE(code.Has(1));
    EXPECT_FALSE(code.IsComplete());
    // Load takes the pixel code first and the vertex code second, the reverse of the stage numbers
    // 1 and 0.
    EXPECT_TRUE(code.Load(BuiltInShader(bsCopyPS), BuiltInShader(bsPixelSpaceVS)));
    EXPECT_TRUE(code.IsComplete());
    EXPECT_EQ(code.VertexCode, BuiltInShader(bsPixelSpaceVS));
    EXPECT_FALSE(code.SetCode(1, "#version")) << "the mark alone is no code";
    // A refused text also empties its stage: the copy shader set by Load is gone and not kept as a
    // fallback.
    EXPECT_FALSE(code.Has(1));
    EXPECT_FALSE(code.SetCode(0, ""));
    EXPECT_FALSE(IsCompiledShaderCode("void main() {}"));
    // Entries are numbered from 1; the first number past the end gives an empty text instead of
    // failing.
    for (int entry = 1; entry <= 10; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(IsCompiledShaderCode(BuiltInShader(entry)));
    }
    EXPECT_EQ(BuiltInShader(11), "");
    EXPECT_EQ(BuiltInShaderName(6), "PremulTexturePS");
    // Two entries may share one text, so a shader can't be told by its code alone.
    EXPECT_EQ(BuiltInShader(6), BuiltInShader(4));
}

TEST(GLShaderCode, DeviceShadersTakeTheTransformStageWhenTheyHaveNone)
{
    test::TLeakCheck leaks;
    auto shader = New<TGLDevShader>(bmStraightAlpha, 0);
    EXPECT_FALSE(shader->IsReady()) << "no pixel code";
    ASSERT_TRUE(shader->Compile(BuiltInShader(bsModulatePS)));
    EXPECT_TRUE(shader->IsReady());
    // Only pixel code was passed in, so the vertex stage was filled with the built-in transform
    // shader.
    EXPECT_EQ(shader->Code.VertexCode, BuiltInShader(bsTransformVS));
    EXPECT_TRUE(shader->IsReady());
    // Without a renderer the result is an empty reference, not an exception.
    EXPECT_FALSE(shader->CreateOperator(nullptr));
}

TEST(GLSurfaces, ThePoolReusesTheLastItemGivenBack)
{
    test::TLeakCheck leaks;
    auto pool = New<TSurfMemoryPool>();
    TPoolItem* a = pool->Acquire(100);
    TPoolItem* b = pool->Acquire(50);
    EXPECT_NE(a, b);
    pool->Release(a);
    pool->Release(b);
    // Both items are free, and b was given back last, so it comes first. The size asked for plays
    // no part in the choice.
    EXPECT_EQ(pool->Acquire(10), b);
    // A reused buffer is set to the size asked for, here down from 50, so its length can be relied
    // on.
    EXPECT_EQ(b->Buffer.size(), 10u);
    pool->Release(b);
    // Items counts what the pool has made, in use or free: three requests were met with two items.
    EXPECT_EQ(pool->Items().size(), 2u);
}

}  // namespace
}  // namespace kov
