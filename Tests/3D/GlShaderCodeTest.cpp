// Shader text through the GLSL compiler's own context (EGL/llvmpipe).
#include "GlTestUtil.h"
#include "KovTest.h"
#include "OsText.h"
#include <fstream>

namespace kov {
namespace {

// Compiles GLSL text into TGLDevShader stages and checks what the object keeps after success and
// after failure. One test sends a shader through good text, broken text and a vertex stage in
// turn. The other points the global ShaderSourceFolder at a temporary folder, loads a stage by
// file name and draws with it.
constexpr const char* kRedText =
    "in vec4 TexCoord; in vec4 Color; out vec4 Target;\n"
    "void PS() { Target = vec4(1.0, 0.0, 0.0, 1.0); }\n";

TEST(GlShaderCode, TextIsCheckedAndKeptAsCodeAndErrorsLeaveTheStageEmpty)
{
    // Declared first, so it is destroyed last, after the shader and the log.
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadShaderCompiler());
    auto shader = New<TGLDevShader>(bmStraightAlpha, 0);
    ASSERT_TRUE(shader->Compile(kRedText));
    EXPECT_TRUE(IsCompiledShaderCode(shader->Code.PixelCode));
    // GLSL starts at main, so the define turns the text's PS into the entry point.
    EXPECT_NE(shader->Code.PixelCode.find("#define PS main"), std::string::npos);
    ASSERT_TRUE(shader->IsReady());

    test::TLogCapture log;
    // The same object held good code until here, so a failed compile must also drop the earlier
    // result.
    EXPECT_FALSE(shader->Compile("void main() { this is no GLSL }"));
    EXPECT_TRUE(shader->Code.PixelCode.empty());
    EXPECT_TRUE(log.Has(u"DX11SaderCompiler err: ($4005) 16389"));
    EXPECT_TRUE(log.HasPrefix(u"Shader compiled Error: 0:1")) << "with the compiler's message";
    EXPECT_FALSE(shader->IsReady()) << "no pixel code, no operator";

    // A vertex stage compiled from text replaces the transform stage.
    const char* vertex =
        "in vec4 POSITION; in vec4 TEXCOORD; in vec4 COLOR; out vec4 TexCoord; out vec4 Color;\n"
        "void VS() { TexCoord = TEXCOORD; Color = COLOR; gl_Position = POSITION; }\n";
    EXPECT_TRUE(shader->CompileText(0, vertex));
    EXPECT_FALSE(shader->CompileText(2, vertex)) << "no third stage";
}

TEST(GlShaderCode, AFileOfTheShaderFolderReplacesTheNamedText)
{
    test::TTempFolder folder;
    const UnicodeString saved = ShaderSourceFolder;
    ShaderSourceFolder = FromOsText(folder.Path().string() + "/");
    {
        // The inner scope closes the file, which flushes the text before CompileText looks for it.
        std::ofstream f(folder.Path() / "Red.glsl");
        f << kRedText;
    }
    auto fromFile = New<TGLDevShader>(bmStraightAlpha, 0);
    EXPECT_TRUE(fromFile->CompileText(1, "Red.glsl"));
    EXPECT_NE(fromFile->Code.PixelCode.find("vec4(1.0, 0.0, 0.0, 1.0)"), std::string::npos);
    auto missing = New<TGLDevShader>(bmStraightAlpha, 0);
    EXPECT_FALSE(missing->CompileText(1, "Missing.glsl")) << "the name itself is no GLSL";
    // Only EXPECT checks stand before this line, since a failing ASSERT would return and leave the
    // global changed.
    ShaderSourceFolder = saved;

    // The file's shader draws.
    test::TOffscreen s(4, 4);
    ASSERT_TRUE(s.Ready());
    s.PixelView();
    TRef<TDrawOperator> op = fromFile->CreateOperator(s.Renderer.Get());
    ASSERT_TRUE(op);
    ASSERT_TRUE(s.Quad({0, 0, 4, 4}, op.Get()));
    EXPECT_TRUE(test::NearPix(test::PixelAt(s.Read().Get(), 1, 1), {0, 0, 255, 255}, 0));
}

}  // namespace
}  // namespace kov
