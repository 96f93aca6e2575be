#version 330 core
// PremulAlphaPS: a premultiplied texel whose alpha is scaled by the colour's alpha.
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 tex = texture(shaderTexture, TexCoord.xy);
    float a = tex.a * Color.a;
    vec3 straight = tex.a > 0.0 ? tex.rgb / tex.a : vec3(0.0);
    Target = vec4(straight * a, a);
}
