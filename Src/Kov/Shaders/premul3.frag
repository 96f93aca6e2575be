#version 330 core
// premul3: a mask map (Texture0) over premultiplied content (Texture1). A grey map becomes
// pure alpha, a coloured one also tints.
uniform sampler2D Texture0;
uniform sampler2D Texture1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 m = texture(Texture0, TexCoord.xy);
    vec4 k = texture(Texture1, TexCoord.zw);
    float g = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));
    vec3 tint = m.rgb + g * (1.0 - m.rgb);
    float alpha = max(m.r, max(m.g, m.b));
    vec3 col = k.a > 0.0 ? tint * k.rgb / k.a : vec3(0.0);
    Target = vec4(col, alpha * k.a * Color.a);
}
