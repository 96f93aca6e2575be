#version 330 core
// normalmap: the content sampled at its own place moved by (map.rg - 0.5) x coeff.xy, made
// straight, its alpha scaled by the vertex alpha.
layout(std140) uniform PSBuffer {
    vec4 coeff;
};
uniform sampler2D Map0;
uniform sampler2D Content1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 m = texture(Map0, TexCoord.xy);
    vec4 c = texture(Content1, TexCoord.zw + (m.rg - 0.5) * coeff.xy);
    Target = vec4(c.a > 0.0 ? c.rgb / c.a : vec3(0.0), c.a * Color.a);
}
