#version 330 core
// dir_average_max2_dual: dir_average_max2 with the means taken from Texture0 and the maxima
// from Texture1.
layout(std140) uniform PSBuffer {
    vec4 direction;
    vec4 kSize;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
in vec4 TexCoord;
in vec4 Color;
layout(location = 0) out vec4 Target;
layout(location = 1) out vec4 Target1;
void main()
{
    vec2 uv = TexCoord.xy;
    float k = clamp(kSize.x, 0.0, 64.0);
    vec4 sum = vec4(0.0);
    vec4 top = texture(Texture1, uv);
    for (int i = 0; float(i) <= k - 1.0; ++i) {
        vec2 p = uv + float(i) * direction.xy;
        sum += texture(Texture0, p);
        top = max(top, texture(Texture1, p));
    }
    sum += fract(k) * texture(Texture0, uv + (kSize.y - 1.0) * direction.xy);
    top = max(top, texture(Texture1, uv + (k - 1.0) * direction.xy));
    Target = k > 0.00001 ? sum / k : texture(Texture0, uv);
    Target1 = top;
}
