#version 330 core
// dir_box_average: with k = kSize.x, the mean of the whole taps uv + i direction (i = 0 while
// i <= k - 1) and of the tap at (kSize.y - 1) direction weighted by fract(k).
layout(std140) uniform PSBuffer {
    vec4 direction;
    vec4 kSize;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec2 uv = TexCoord.xy;
    float k = clamp(kSize.x, 0.0, 64.0);
    vec4 sum = vec4(0.0);
    for (int i = 0; float(i) <= k - 1.0; ++i)
        sum += texture(Texture0, uv + float(i) * direction.xy);
    sum += fract(k) * texture(Texture0, uv + (kSize.y - 1.0) * direction.xy);
    Target = k > 0.00001 ? sum / k : texture(Texture0, uv);
}
