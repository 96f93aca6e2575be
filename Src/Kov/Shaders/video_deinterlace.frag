#version 330 core
// video_deinterlace: as video_yuv (PACKED_CHROMA too), with the luma rebuilt from one field:
// data2 = (H, 1 / H, f, -f), H the luma texture's height, f 0 for the field of even lines, 1
// for the odd one. Each pixel mixes the two nearest lines of the field by its distance from
// them.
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
    c -= vec2(0.50196);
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
void main()
{
    float row = data2.x * TexCoord.y;         // texel rows, centres at n + 0.5
    float p = row + data2.w;                  // relative to the field's first line
    float L = floor(p * 0.5) * 2.0 + 0.5 + data2.z;  // the field's line at or above
    // The weight runs from that line (0) to the next line of the field (1).
    float w = clamp((row - L) * 0.5, 0.0, 1.0);
    float a = texture(Texture0, vec2(TexCoord.x, L * data2.y)).r;
    float b = texture(Texture0, vec2(TexCoord.x, (L + 2.0) * data2.y)).r;
    Target = vec4(Grade(ToRGB(mix(a, b, w), Chroma(TexCoord.zw))), Color.a);
}
