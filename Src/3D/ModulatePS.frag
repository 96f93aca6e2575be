#version 330 core
// ModulatePS: the texel tinted by the colour.
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    Target = texture(shaderTexture, TexCoord.xy) * Color;
}
