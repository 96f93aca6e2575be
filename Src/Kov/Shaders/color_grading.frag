#version 330 core
// color_grading: a straight texel tinted by the vertex colour, looked up in two 32 x 32 x 32
// tables at the centres of their end cells and mixed by data.x.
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
    vec4 c = textureLod(Texture0, TexCoord.xy, 0.0);
    vec3 g = c.rgb * Color.rgb * 0.96875 + 0.015625;
    // A blend at either end needs only its own table (half the lookups of the mix).
    vec3 col;
    if (data.x <= 0.0)
        col = textureLod(Texture1, g, 0.0).rgb;
    else if (data.x >= 1.0)
        col = textureLod(Texture2, g, 0.0).rgb;
    else
        col = mix(textureLod(Texture1, g, 0.0).rgb, textureLod(Texture2, g, 0.0).rgb, data.x);
    Target = vec4(col, c.a * Color.a);
}
