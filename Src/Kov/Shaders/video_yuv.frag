#version 330 core
// video_yuv: limited-range Y'CbCr planes (Y in Texture0, Cb and Cr at half size in Texture1 and
// Texture2, or with PACKED_CHROMA both in Texture1's red and green, addressed by the second
// coordinate pair) to RGB with the matrix of data, then graded through the two 32 x 32 x 32
// tables of Texture3 and Texture4 mixed by data1.x.
layout(std140) uniform PSBuffer {
    vec4 data;   // Cr of red, Cr of green, Cb of green, Cb of blue
    vec4 data1;  // grade blend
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
    float Y = texture(Texture0, TexCoord.xy).r;
    Target = vec4(Grade(ToRGB(Y, Chroma(TexCoord.zw))), Color.a);
}
