#version 330 core
// color_grade_linear_prem: color_grade_linear on the straight form of a premultiplied texel;
// the result is premultiplied again.
layout(std140) uniform PSBuffer {
    vec4 data;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec3 Curve(sampler2D t, vec3 g)
{
    const float row = 0.5 / 16.0;
    return vec3(textureLod(t, vec2(g.r, row), 0.0).r, textureLod(t, vec2(g.g, row), 0.0).g,
                textureLod(t, vec2(g.b, row), 0.0).b);
}
void main()
{
    vec4 t = textureLod(Texture0, TexCoord.xy, 0.0);
    vec4 x = vec4(t.a > 0.0 ? t.rgb / t.a : vec3(0.0), t.a) * Color;
    vec3 g = x.rgb * 0.99609375 + 0.001953125;
    Target = vec4(mix(Curve(Texture1, g), Curve(Texture2, g), data.x) * x.a, x.a);
}
