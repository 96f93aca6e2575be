#version 330 core
// PremulModulatePS: a premultiplied texel made straight, tinted by the colour, premultiplied
// again. A texel without alpha gives nothing.
uniform sampler2D shaderTexture;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 tex = texture(shaderTexture, TexCoord.xy);
    vec3 straight = tex.a > 0.0 ? tex.rgb / tex.a : vec3(0.0);
    vec4 c = vec4(straight, tex.a) * Color;
    Target = vec4(c.rgb * c.a, c.a);
}
