#version 330 core
// chromamap: like normalmap with the displacement scaled per channel by rgbs.
layout(std140) uniform PSBuffer {
    vec4 coeff;
    vec4 rgbs;
};
uniform sampler2D Map0;
uniform sampler2D Content1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 m = texture(Map0, TexCoord.xy);
    vec2 d = (m.rg - 0.5) * coeff.xy;
    vec4 r = texture(Content1, TexCoord.zw + d * rgbs.x);
    vec4 g = texture(Content1, TexCoord.zw + d * rgbs.y);
    vec4 b = texture(Content1, TexCoord.zw + d * rgbs.z);
    float a = (r.a + g.a + b.a) / 3.0;
    vec3 col = a > 0.0 ? vec3(r.r, g.g, b.b) / a : vec3(0.0);
    Target = vec4(col, a * Color.a);
}
