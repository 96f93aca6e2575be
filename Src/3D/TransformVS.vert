#version 330 core
// TransformVS: the vertex (x, y, z, 1) times the renderer's world x view x projection matrix.
// The renderer stores the transpose, so the rows of the buffer are the matrix's columns.
layout(std140) uniform MatrixBuffer {
    mat4 ProjMatrix;
};
in vec4 POSITION;
in vec4 TEXCOORD;
in vec4 COLOR;
out vec4 TexCoord;
out vec4 Color;
void main()
{
    vec4 p = vec4(POSITION.xyz, 1.0);
    vec4 r = vec4(dot(p, ProjMatrix[0]), dot(p, ProjMatrix[1]), dot(p, ProjMatrix[2]),
                  dot(p, ProjMatrix[3]));
    TexCoord = TEXCOORD;
    Color = COLOR;
    // Targets are stored top-down and clip depth runs from 0 to w: flip y, map z to -w..w.
    gl_Position = vec4(r.x, -r.y, 2.0 * r.z - r.w, r.w);
}
