#version 330 core
// video_chromakey: as video_yuv (PACKED_CHROMA too), with a colour keyed out. data1 = (grade
// blend, -, t, 1 / t), t the key's tolerance (1 / t = 0 for none); data2 = the key's (Y, Cb,
// Cr). The alpha is the mean of a smooth step over the chroma distance at the pixel's four
// corners; the key's tint is taken out of the chroma before conversion.
layout(std140) uniform PSBuffer {
    vec4 data;
    vec4 data1;
    vec4 data2;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler3D Texture3;
uniform sampler3D Texture4;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec3 ToRGB(float Y, vec2 c)
{
    float y = (Y - 0.0625) * 1.16438;
    return clamp(vec3(y + c.y * data.x, y - c.y * data.y - c.x * data.z, y + c.x * data.w), 0.0,
                 1.0);
}
vec3 Grade(vec3 c)
{
    vec3 g = c * 0.96875 + 0.015625;
    // With ONE_TABLE the caller binds the one table a blend at either end needs; a branch on
    // the blend would run every side on a software rasterizer.
#ifdef ONE_TABLE
    return textureLod(Texture3, g, 0.0).rgb;
#else
    return mix(textureLod(Texture3, g, 0.0).rgb, textureLod(Texture4, g, 0.0).rgb, data1.x);
#endif
}
vec2 Chroma(vec2 uv)
{
#ifdef PACKED_CHROMA
    return texture(Texture1, uv).rg;
#else
    return vec2(texture(Texture1, uv).r, texture(Texture2, uv).r);
#endif
}
float Keep(vec2 c)
{
    float d = distance(c, data2.yz);
    // Without a tolerance only the key itself goes.
    if (data1.w <= 0.0)
        return d > data1.z ? 1.0 : 0.0;
    float s = clamp((d - data1.z) * data1.w * 2.0, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}
void main()
{
    vec2 uv = TexCoord.zw;
    vec2 dx = dFdx(uv) * 0.5, dy = dFdy(uv) * 0.5;
    float keep = (Keep(Chroma(uv - dx - dy)) + Keep(Chroma(uv + dx - dy)) +
                  Keep(Chroma(uv - dx + dy)) + Keep(Chroma(uv + dx + dy))) * 0.25;
    vec2 c = Chroma(uv) - vec2(0.50196);
    vec2 k = data2.yz - vec2(0.50196);
    k /= max(length(k), 0.0001);
    float p = dot(c, k);
    vec2 across = c - p * k;
    c = across + min(length(across), p) * k;
    float Y = texture(Texture0, TexCoord.xy).r;
    Target = vec4(Grade(ToRGB(Y, c)), keep * Color.a);
}
