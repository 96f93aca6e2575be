#version 330 core
// video_blend: two frames' planes (Y, Cb, Cr in Texture0..2 and Texture3..5; with PACKED_CHROMA
// Cb and Cr in the red and green of Texture1 and Texture4) mixed by data1.y, then converted as
// video_yuv and graded through the tables of Texture6 and Texture7.
layout(std140) uniform PSBuffer {
    vec4 data;
    vec4 data1;
};
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler2D Texture3;
uniform sampler2D Texture4;
uniform sampler2D Texture5;
uniform sampler3D Texture6;
uniform sampler3D Texture7;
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
    return textureLod(Texture6, g, 0.0).rgb;
#else
    return mix(textureLod(Texture6, g, 0.0).rgb, textureLod(Texture7, g, 0.0).rgb, data1.x);
#endif
}
void main()
{
    float Y = mix(texture(Texture0, TexCoord.xy).r, texture(Texture3, TexCoord.xy).r, data1.y);
#ifdef PACKED_CHROMA
    vec2 c0 = texture(Texture1, TexCoord.zw).rg;
    vec2 c1 = texture(Texture4, TexCoord.zw).rg;
#else
    vec2 c0 = vec2(texture(Texture1, TexCoord.zw).r, texture(Texture2, TexCoord.zw).r);
    vec2 c1 = vec2(texture(Texture4, TexCoord.zw).r, texture(Texture5, TexCoord.zw).r);
#endif
    Target = vec4(Grade(ToRGB(Y, mix(c0, c1, data1.y))), Color.a);
}
