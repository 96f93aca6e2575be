#version 330 core
// dir_average_max: the mean of the taps of dir_box_average (the weighted one at k - 1) moved
// towards their maximum by kSize.y.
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
    vec4 top = texture(Texture0, uv);
    for (int i = 0; float(i) <= k - 1.0; ++i) {
        vec4 c = texture(Texture0, uv + float(i) * direction.xy);
        sum += c;
        top = max(top, c);
    }
    vec4 last = texture(Texture0, uv + (k - 1.0) * direction.xy);
    sum += fract(k) * last;
    if (fract(k) > 0.0)
        top = max(top, last);
    vec4 avg = k > 0.00001 ? sum / k : texture(Texture0, uv);
    Target = avg + kSize.y * (top - avg);
}
