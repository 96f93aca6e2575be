#version 330 core
// proxy_output: an export frame from the drawn field target(s), made with some of LINE_FILTER,
// INTERLACED, YCBCR and SD defined after the version line. size.y is the first target's texture
// height, inv.y one line, last.xy the texture coordinates of the last texel of the frame.
// Progressive YCbCr without line filter is BT.709 (or BT.601 over limited RGB with SD); the
// other YCbCr forms are BT.601; channels are Y in red, Cb in green, Cr in blue.
layout(std140) uniform PSBuffer {
    vec4 size;
    vec4 inv;
    vec4 last;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec4 At(vec2 uv, bool first)
{
#ifdef LINE_FILTER
    vec2 next = vec2(uv.x, min(uv.y + inv.y, last.y));
    return first ? (texture(Texture0, uv) + texture(Texture0, next)) * 0.5
                 : (texture(Texture1, uv) + texture(Texture1, next)) * 0.5;
#else
    return first ? texture(Texture0, uv) : texture(Texture1, uv);
#endif
}
vec4 Bt601(vec4 c)
{
    float y0 = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    return vec4(y0 * 0.8588 + 0.0625, (c.b - y0) * 0.4955 + 0.5, (c.r - y0) * 0.6266 + 0.5, c.a);
}
void main()
{
#ifdef INTERLACED
    float line = floor(TexCoord.y * size.y + 0.501);
    vec4 c = fract(line / 2.0) >= 0.5 ? At(TexCoord.xy, true) : At(TexCoord.zw, false);
#else
    vec4 c = At(TexCoord.xy, true);
#endif
#if defined(YCBCR) && (defined(INTERLACED) || defined(LINE_FILTER))
    Target = Bt601(c);
#elif defined(YCBCR) && defined(SD)
    vec3 s = c.rgb * 0.8588 + 0.0625;
    float y = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
    Target = vec4(y, (s.b - y) * 0.4955 + 0.5, (s.r - y) * 0.6266 + 0.5, 1.0);
#elif defined(YCBCR)
    float y1 = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    Target = vec4(y1 * 0.8588 + 0.0627, (c.b - y1) * 0.47337 + 0.50196,
                  (c.r - y1) * 0.557784 + 0.50196, 1.0);
#elif defined(SD) && !defined(INTERLACED) && !defined(LINE_FILTER)
    Target = c * 0.8588 + 0.0625;
#else
    Target = c;
#endif
}
