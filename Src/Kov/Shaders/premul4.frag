#version 330 core
// premul4: a premultiplied texel made straight, multiplied by the vertex colour, premultiplied
// again. A texel without alpha gives nothing.
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec4 c = texture(Texture0, TexCoord.xy);
    vec4 x = vec4(c.a > 0.0 ? c.rgb / c.a : vec3(0.0), c.a) * Color;
    Target = vec4(x.rgb * x.a, x.a);
}
