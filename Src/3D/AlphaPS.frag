#version 330 core
// AlphaPS: the texel with its alpha scaled by the colour's alpha.
// The clamp changes nothing (targets hold 0 to 1) but keeps llvmpipe off its 2D fast path,
// which swaps red and blue and loses the alpha of this shader (Mesa 22.3).
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 tex = texture(shaderTexture, TexCoord.xy);
    Target = clamp(vec4(tex.rgb, tex.a * Color.a), 0.0, 1.0);
}
