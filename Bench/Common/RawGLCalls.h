// The GL entry points of the raw peers of the drawing benchmarks: the frame through the 3D screen
// and through the scene drawer are each measured against the same draws made with these calls on
// the layer's own context. One table, loaded from the context.
#pragma once
#include "GLContext.h"
#include "GLWrapper.h"
#include <GL/glcorearb.h>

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
