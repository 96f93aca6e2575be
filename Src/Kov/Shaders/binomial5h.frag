#version 330 core
// binomial5h: the (1, 4, 6, 4, 1) / 16 sum along x with taps invtexsz.x apart.
layout(std140) uniform PSBuffer {
    vec4 invtexsz;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    vec2 uv = TexCoord.xy;
    vec2 s = vec2(invtexsz.x, 0.0);
    Target = (texture(Texture0, uv - 2.0 * s) + 4.0 * texture(Texture0, uv - s) +
              6.0 * texture(Texture0, uv) + 4.0 * texture(Texture0, uv + s) +
              texture(Texture0, uv + 2.0 * s)) / 16.0;
}
