#version 330 core
// PixelSpaceVS: positions in pixels around the viewport's centre (y up).
layout(std140) uniform VSBuffer {
    vec4 viewportSize;
};
in vec4 POSITION;
in vec4 TEXCOORD;
in vec4 COLOR;
out vec4 TexCoord;
out vec4 Color;
void main()
{
    vec4 r = vec4(POSITION.x / (viewportSize.x * 0.5), POSITION.y / (viewportSize.y * 0.5),
                  POSITION.z / viewportSize.y, 1.0);
    TexCoord = TEXCOORD;
    Color = COLOR;
    gl_Position = vec4(r.x, -r.y, 2.0 * r.z - r.w, r.w);
}
