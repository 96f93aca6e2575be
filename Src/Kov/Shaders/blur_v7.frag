#version 330 core
// blur_v7: seven taps along y, data2.x apart (texture units), clamped to the texture; weights
// data.x (outer), data.y, data.z, data.w (centre), symmetric.
layout(std140) uniform PSBuffer {
    vec4 data;
    vec4 data2;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec4 At(float k)
{
    return texture(Texture0, vec2(TexCoord.x, clamp(TexCoord.y + k * data2.x, 0.0, 1.0)));
}
void main()
{
    Target = data.x * (At(-3.0) + At(3.0)) + data.y * (At(-2.0) + At(2.0)) +
             data.z * (At(-1.0) + At(1.0)) + data.w * At(0.0);
}
