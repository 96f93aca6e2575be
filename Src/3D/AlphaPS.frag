#version 330 core
// AlphaPS: the texel with its alpha scaled by the colour's alpha.
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 tex = texture(shaderTexture, TexCoord.xy);
    Target = vec4(tex.rgb, tex.a * Color.a);
}
