#version 330 core
// dir_average_max2: target 0 the mean of dir_box_average, target 1 the maximum over its whole
// taps and the tap at k - 1.
layout(std140) uniform PSBuffer {
    vec4 direction;
    vec4 kSize;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
layout(location = 0) out vec4 Target;
layout(location = 1) out vec4 Target1;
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
    sum += fract(k) * texture(Texture0, uv + (kSize.y - 1.0) * direction.xy);
    top = max(top, texture(Texture0, uv + (k - 1.0) * direction.xy));
    Target = k > 0.00001 ? sum / k : texture(Texture0, uv);
    Target1 = top;
}
