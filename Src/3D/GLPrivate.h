// GLPrivate - the OpenGL entry points of the 3D layer's back end (private to Src/3D).
//
// Entry points are loaded per context through the platform's loader into a table of our own,
// so no GL library is linked and no function is called before its context exists. Only the
// back end's .cpp files include this header.
#pragma once
#include "GLContext.h"
#include <GL/glcorearb.h>
#include <cstdint>

namespace kov {

// X(type, field, "name")
#define KOV_GL_FUNCTIONS(X)                                                                  \
    X(PFNGLGETERRORPROC, GetError, "glGetError")                                             \
    X(PFNGLGETSTRINGPROC, GetString, "glGetString")                                          \
    X(PFNGLGETSTRINGIPROC, GetStringi, "glGetStringi")                                       \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, "glGetIntegerv")                                    \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                                   \
    X(PFNGLDISABLEPROC, Disable, "glDisable")                                                \
    X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                             \
    X(PFNGLSCISSORPROC, Scissor, "glScissor")                                                \
    X(PFNGLDEPTHRANGEPROC, DepthRange, "glDepthRange")                                       \
    X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                                       \
    X(PFNGLCLEARPROC, Clear, "glClear")                                                      \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv, "glClearBufferfv")                              \
    X(PFNGLCOLORMASKPROC, ColorMask, "glColorMask")                                          \
    X(PFNGLFLUSHPROC, Flush, "glFlush")                                                      \
    X(PFNGLFINISHPROC, Finish, "glFinish")                                                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")                  \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, "glBlendEquationSeparate")      \
    X(PFNGLBLENDCOLORPROC, BlendColor, "glBlendColor")                                        \
    X(PFNGLCULLFACEPROC, CullFace, "glCullFace")                                             \
    X(PFNGLFRONTFACEPROC, FrontFace, "glFrontFace")                                          \
    X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                                    \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, "glDeleteTextures")                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                                    \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                              \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                                       \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D, "glTexImage3D")                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, "glTexSubImage2D")                              \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D, "glTexSubImage3D")                              \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                              \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, "glPixelStorei")                                    \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")                        \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers")               \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")                        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D")         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, "glCheckFramebufferStatus")   \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers, "glDrawBuffers")                                    \
    X(PFNGLREADBUFFERPROC, ReadBuffer, "glReadBuffer")                                       \
    X(PFNGLREADPIXELSPROC, ReadPixels, "glReadPixels")                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")                        \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                              \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                       \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                       \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, "glBufferSubData")                              \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, "glMapBufferRange")                           \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, "glUnmapBuffer")                                    \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase, "glBindBufferBase")                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                        \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                        \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray,                           \
      "glDisableVertexAttribArray")                                                          \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                 \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                              \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                                    \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")                     \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                              \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                 \
    X(PFNGLDETACHSHADERPROC, DetachShader, "glDetachShader")                                 \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")               \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")                  \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                              \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                       \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform, "glGetActiveUniform")                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")               \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                          \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv, "glUniform1iv")                                       \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv, "glGetActiveUniformBlockiv") \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, "glUniformBlockBinding")            \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, "glGenSamplers")                                    \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers, "glDeleteSamplers")                           \
    X(PFNGLBINDSAMPLERPROC, BindSampler, "glBindSampler")                                    \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, "glSamplerParameteri")                  \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf, "glSamplerParameterf")                  \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, "glDrawElements")

// Turns one macro list of GL calls into a table of typed function pointers that start out null.
// Load fills the table through a context, and a missing required entry makes it fail and name that
// entry. Code then calls GL through the table, as in gl.LinkProgram(program), with the context the
// table was loaded from current on the calling thread. A desktop GL call reports its errors
// through flags and not through a return value, so TakeGLResult is called after a group of calls
// and turns what has piled up into one result code. ClearTexSubImage stands outside the list
// because a context may do without it, so it needs a null test before use.
struct TGLFunctions {
// Makes one member out of one list entry. For example, X(PFNGLCLEARPROC, Clear, "glClear") becomes
// "PFNGLCLEARPROC Clear = nullptr;". The string is ignored by this expansion; it stays in the list
// so that the type, the member and the lookup name of an entry are written in one place and cannot
// drift apart. The null initializer matters because an entry that was not found can then be told
// from one that was. The macro is undefined right after use, so the same list can be expanded
// again with another meaning for X.
#define KOV_GL_FIELD(type, field, name) type field = nullptr;
    // The members come out in list order. A new required call needs just a new list line, with its
    // pointer type from glcorearb.h and the exact exported name. Being in the list makes a call
    // mandatory, since Load returns false when an entry is absent. A call that some supported
    // contexts lack therefore belongs beside ClearTexSubImage and not in the list, or those
    // contexts would be refused as a whole.
    KOV_GL_FUNCTIONS(KOV_GL_FIELD)
#undef KOV_GL_FIELD
    // Optional (GL 4.4 or ARB_clear_texture): nil where the context lacks it.
    PFNGLCLEARTEXSUBIMAGEPROC ClearTexSubImage = nullptr;
    // Fills every field through the context; false (naming the first missing entry point in
    // missing) when one is absent.
    bool Load(TGLContext* context, const char*& missing);
};

// GL errors reported so far (the error flags are drained), as a result code: 0 or the first
// error with the failure bit set.
int32_t TakeGLResult(const TGLFunctions& gl);

}  // namespace kov
