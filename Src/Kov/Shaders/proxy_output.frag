#version 330 core
// proxy_output: an export frame from the drawn field target(s), made with some of LINE_FILTER,
// INTERLACED, YCBCR and SD defined after the version line. size.y is the first target's texture
// height, inv.y one line, last.xy the texture coordinates of the last texel of the frame.
// Progressive YCbCr without line filter is BT.709 (or BT.601 over limited RGB with SD); the
// other YCbCr forms are BT.601; channels are Y in red, Cb in green, Cr in blue.
// With PLANES (progressive YCbCr without line filter only) the same values come out as 8-bit
// 4:2:0 planes packed four bytes a texel into a target read back as BGRA: size.xy is then the
// frame's size and size.z the target's row in bytes. Rows 0 .. height - 1 hold Y, four pixels
// a texel; the next height / 2 rows hold a Cb row and, from half the target's row on, the Cr
// row, each chroma sample the top-left pixel's of its 2 x 2 block. Without CHROMA the program
// writes the luma rows, with it the chroma rows: each is drawn over its own rows, so that no
// texel runs the other's fetches.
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
vec4 Convert(vec4 c)
{
#if defined(YCBCR) && (defined(INTERLACED) || defined(LINE_FILTER))
    return Bt601(c);
#elif defined(YCBCR) && defined(SD)
    vec3 s = c.rgb * 0.8588 + 0.0625;
    float y = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
    return vec4(y, (s.b - y) * 0.4955 + 0.5, (s.r - y) * 0.6266 + 0.5, 1.0);
#elif defined(YCBCR)
    float y1 = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    return vec4(y1 * 0.8588 + 0.0627, (c.b - y1) * 0.47337 + 0.50196,
                (c.r - y1) * 0.557784 + 0.50196, 1.0);
#elif defined(SD) && !defined(INTERLACED) && !defined(LINE_FILTER)
    return c * 0.8588 + 0.0625;
#else
    return c;
#endif
}
#ifdef PLANES
vec4 Pixel(int x, int y)
{
    return Convert(texelFetch(Texture0, ivec2(x, y), 0));
}
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int w = int(size.x), h = int(size.y), half_row = int(size.z) / 2;
    int x = p.x * 4;
    vec4 o = vec4(0.0);
#ifndef CHROMA
    if (x < w)
        o = vec4(Pixel(x, p.y).r, Pixel(x + 1, p.y).r, Pixel(x + 2, p.y).r, Pixel(x + 3, p.y).r);
#else
    bool cr = x >= half_row;
    int cx = (cr ? x - half_row : x) * 2, cy = (p.y - h) * 2;
    if (cx < w) {
        vec4 a = Pixel(cx, cy), b = Pixel(min(cx + 2, w - 2), cy),
             c = Pixel(min(cx + 4, w - 2), cy), d = Pixel(min(cx + 6, w - 2), cy);
        o = cr ? vec4(a.b, b.b, c.b, d.b) : vec4(a.g, b.g, c.g, d.g);
    }
#endif
    // Read back as BGRA: the bytes in memory are o.x, o.y, o.z, o.w.
    Target = o.zyxw;
}
#else
void main()
{
#ifdef INTERLACED
    float line = floor(TexCoord.y * size.y + 0.501);
    vec4 c = fract(line / 2.0) >= 0.5 ? At(TexCoord.xy, true) : At(TexCoord.zw, false);
#else
    vec4 c = At(TexCoord.xy, true);
#endif
    Target = Convert(c);
}
#endif
