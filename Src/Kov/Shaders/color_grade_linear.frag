#version 330 core
// color_grade_linear: each channel of a straight texel looked up on its own in row 0 of two
// 256-entry curve tables, mixed by data.x.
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
    vec4 c = textureLod(Texture0, TexCoord.xy, 0.0);
    vec3 g = c.rgb * Color.rgb * 0.99609375 + 0.001953125;
    Target = vec4(mix(Curve(Texture1, g), Curve(Texture2, g), data.x), c.a * Color.a);
}
