#version 330 core
// ModulatePS: the texel tinted by the colour.
// The clamp changes nothing (targets hold 0 to 1) but keeps llvmpipe off its 2D fast path,
// which reads the texture coordinates for the colour of this shader (Mesa 22.3).
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    Target = clamp(texture(shaderTexture, TexCoord.xy) * Color, 0.0, 1.0);
}
