#version 330 core
// color_grade_prem: color_grading on the straight form of a premultiplied texel; the result is
// premultiplied again.
layout(std140) uniform PSBuffer {
    vec4 data;
};
uniform sampler2D Texture0;
uniform sampler3D Texture1;
uniform sampler3D Texture2;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 t = textureLod(Texture0, TexCoord.xy, 0.0);
    vec4 x = vec4(t.a > 0.0 ? t.rgb / t.a : vec3(0.0), t.a) * Color;
    vec3 g = x.rgb * 0.96875 + 0.015625;
    // With ONE_TABLE the caller binds the one table a blend at either end needs to Texture1
    // (the mix is for blends inside 0..1 only); a branch on the blend would run every side on
    // a software rasterizer.
#ifdef ONE_TABLE
    vec3 col = textureLod(Texture1, g, 0.0).rgb;
#else
    vec3 col = mix(textureLod(Texture1, g, 0.0).rgb, textureLod(Texture2, g, 0.0).rgb, data.x);
#endif
    Target = vec4(col * x.a, x.a);
}
