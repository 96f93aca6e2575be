#version 330 core
// mix_textures: Texture0 at uv moved towards Texture1 at uv2 by data.x.
layout(std140) uniform PSBuffer {
    vec4 data;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 a = texture(Texture0, TexCoord.xy);
    vec4 b = texture(Texture1, TexCoord.zw);
    Target = a + data.x * (b - a);
}
