#version 330 core
// motion_blur: (accumulated + current x data.x) x data.y.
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
    vec4 acc = texture(Texture0, TexCoord.xy);
    vec4 cur = texture(Texture1, TexCoord.zw);
    Target = (acc + cur * data.x) * data.y;
}
