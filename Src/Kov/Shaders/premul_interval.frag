#version 330 core
// premul_interval: each channel of the mask mapped to 0 below data.x, 1 above data.y and
// linearly between, then as premul3.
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
    vec4 m0 = texture(Texture0, TexCoord.xy);
    vec3 m = clamp((m0.rgb - data.x) * data.z, 0.0, 1.0);
    vec4 k = texture(Texture1, TexCoord.zw);
    float g = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));
    vec3 tint = m + g * (1.0 - m);
    float alpha = max(m.r, max(m.g, m.b));
    vec3 col = k.a > 0.0 ? tint * k.rgb / k.a : vec3(0.0);
    Target = vec4(col, alpha * k.a * Color.a);
}
