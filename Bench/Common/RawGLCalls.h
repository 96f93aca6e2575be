// The GL entry points of the raw peers of the drawing benchmarks: the frame through the 3D screen
// and through the scene drawer are each measured against the same draws made with these calls on
// the layer's own context. One table, loaded from the context.
#pragma once
#include "Dev3DCore.h"
#include "GLClasses.h"
#include "GLContext.h"
#include "GLWrapper.h"
#include <GL/glcorearb.h>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace kov::bench {

#define KOV_RAW_GL(X)                                                                          \
    X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                                      \
    X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                                      \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                                         \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D, "glTexImage3D")                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                                \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")                          \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")                          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D")           \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                                \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                                \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")                 \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                      \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                         \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex, "glGetUniformBlockIndex")           \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, "glUniformBlockBinding")              \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                            \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                         \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                         \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase, "glBindBufferBase")                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                          \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray")  \
    X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                                         \
    X(PFNGLCLEARPROC, Clear, "glClear")                                                        \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                                     \
    X(PFNGLDISABLEPROC, Disable, "glDisable")                                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")                    \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                                \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, "glGenSamplers")                                      \
    X(PFNGLBINDSAMPLERPROC, BindSampler, "glBindSampler")                                      \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, "glSamplerParameteri")                    \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, "glDrawElements")                                   \
    X(PFNGLFINISHPROC, Finish, "glFinish")

struct TRawGLCalls {
#define KOV_RAW_FIELD(type, field, name) type field = nullptr;
    KOV_RAW_GL(KOV_RAW_FIELD)
#undef KOV_RAW_FIELD

    // On the context's thread, with the context current.
    void LoadCalls(TGLContext* c)
    {
#define KOV_RAW_LOAD(type, field, name) field = reinterpret_cast<type>(c->GetProcAddress(name));
        KOV_RAW_GL(KOV_RAW_LOAD)
#undef KOV_RAW_LOAD
    }

    // The pieces every raw peer builds the same way, with the layer's conventions.

    // A program of the built-in shaders: attributes POSITION, TEXCOORD and COLOR at 0-2, the
    // block "MatrixBuffer" at binding 0 and "PSBuffer" (where present) at 1, the samplers
    // "Texture0".."Texture2" (where present) on units 0-2. Left in use.
    GLuint ShaderProgram(const char* vs, const char* ps)
    {
        const GLuint p = CreateProgram();
        for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vs},
                                  std::pair{GLenum(GL_FRAGMENT_SHADER), ps}}) {
            const GLuint s = CreateShader(type);
            ShaderSource(s, 1, &text, nullptr);
            CompileShader(s);
            AttachShader(p, s);
        }
        BindAttribLocation(p, 0, "POSITION");
        BindAttribLocation(p, 1, "TEXCOORD");
        BindAttribLocation(p, 2, "COLOR");
        LinkProgram(p);
        UniformBlockBinding(p, GetUniformBlockIndex(p, "MatrixBuffer"), 0);
        const GLuint block = GetUniformBlockIndex(p, "PSBuffer");
        if (block != GL_INVALID_INDEX)
            UniformBlockBinding(p, block, 1);
        UseProgram(p);
        const char* const units[3] = {"Texture0", "Texture1", "Texture2"};
        for (int unit = 0; unit < 3; ++unit)
            if (const GLint at = GetUniformLocation(p, units[unit]); at >= 0)
                Uniform1i(at, unit);
        return p;
    }

    // A one-level w x h texture of BGRA pixels (nil: undefined); with fbo, also a framebuffer
    // that draws into it.
    GLuint Texture2D(int w, int h, const void* pixels, GLuint* fbo = nullptr)
    {
        GLuint t = 0;
        GenTextures(1, &t);
        BindTexture(GL_TEXTURE_2D, t);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (fbo) {
            GenFramebuffers(1, fbo);
            BindFramebuffer(GL_FRAMEBUFFER, *fbo);
            FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        }
        return t;
    }

    // A sampler filtering by minFilter (magnified by mag), edges clamped unless wrap.
    GLuint Sampler(GLenum minFilter, GLenum mag, bool wrap = false)
    {
        GLuint s = 0;
        GenSamplers(1, &s);
        SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GLint(mag));
        if (!wrap) {
            for (GLenum edge : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
                SamplerParameteri(s, edge, GL_CLAMP_TO_EDGE);
        }
        return s;
    }

    // A uniform buffer with the matrix of a w x h pixel target (y down, origin top left) as the
    // shaders read it.
    GLuint PixelMatrix(int w, int h, GLenum usage = GL_DYNAMIC_DRAW)
    {
        return MatrixBuffer(PixelProjection(w, h), usage);
    }
    GLuint MatrixBuffer(const TMatrix4& projection, GLenum usage = GL_DYNAMIC_DRAW)
    {
        GLuint b = 0;
        GenBuffers(1, &b);
        BindBuffer(GL_UNIFORM_BUFFER, b);
        const TMatrix4 m = TransposeMatrix4(projection);
        BufferData(GL_UNIFORM_BUFFER, 64, m.M, usage);
        return b;
    }
    static TMatrix4 PixelProjection(int w, int h)
    {
        TMatrix4 m = IdentityMatrix4();
        m.M[0][0] = 2.0f / float(w);
        m.M[1][1] = -2.0f / float(h);
        m.M[3][0] = -1;
        m.M[3][1] = 1;
        return m;
    }

    // Into the bound vertex array: an index buffer of the given indices and a vertex buffer
    // (left bound) of three vec4 per vertex: position, texture coordinates, colour.
    void QuadBuffers(GLuint& vbo, GLuint& ibo, const uint16_t* indices, size_t count)
    {
        GenBuffers(1, &vbo);
        GenBuffers(1, &ibo);
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(uint16_t)), indices,
                   GL_STATIC_DRAW);
        BindBuffer(GL_ARRAY_BUFFER, vbo);
        for (GLuint i = 0; i < 3; ++i) {
            VertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 48,
                                reinterpret_cast<const void*>(uintptr_t(i * 16)));
            EnableVertexAttribArray(i);
        }
    }
    void QuadBuffers(GLuint& vbo, GLuint& ibo)
    {
        static constexpr uint16_t kSix[6] = {0, 1, 2, 3, 4, 5};
        QuadBuffers(vbo, ibo, kSix, 6);
    }
    // QuadBuffers holding one white quad that fills a w x h target, texture coordinates 0-1.
    void FillingQuadBuffers(GLuint& vbo, GLuint& ibo, int w, int h)
    {
        QuadBuffers(vbo, ibo);
        const float l = 0, t = 0, r = float(w), b = float(h);
        const float corner[6][2] = {{l, t}, {r, t}, {l, b}, {r, b}, {l, b}, {r, t}};
        float v[6][12];
        for (int k = 0; k < 6; ++k) {
            const float x = corner[k][0], y = corner[k][1];
            const float row[12] = {x, y, 0, 1, x / r, y / b, 0, 0, 1, 1, 1, 1};
            std::copy(row, row + 12, v[k]);
        }
        BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    }
};

#undef KOV_RAW_GL

// Waits until the renderer's context has carried out every call made so far, so a measured
// frame ends when its pixels exist, not when its calls were queued.
inline void FinishGL(T3DRenderer* r)
{
    RunOnRendererContext(r, [](void*, TGLContext* c) {
        reinterpret_cast<PFNGLFINISHPROC>(c->GetProcAddress("glFinish"))();
    }, nullptr);
}

}  // namespace kov::bench
