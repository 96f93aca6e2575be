#version 330 core
// videomask: the texel with its alpha scaled by data.
layout(std140) uniform PSBuffer {
    float data;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 c = texture(Texture0, TexCoord.xy) * Color;
    Target = vec4(c.rgb, c.a * data);
}
