#version 330 core
// heightmap: the normal of the height field in the blue channel of the map, as a normal-map
// colour (n x 0.5 + 0.5), with the map's alpha.
layout(std140) uniform PSBuffer {
    vec4 data;
};
uniform sampler2D Map0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
float H(vec2 p)
{
    return texture(Map0, p).b;
}
void main()
{
    vec2 uv = TexCoord.xy;
    float dx = data.x, dy = data.y;
    vec3 n = normalize(vec3((H(uv - vec2(dx, 0.0)) - H(uv + vec2(dx, 0.0))) * 0.5,
                            (H(uv + vec2(0.0, dy)) - H(uv - vec2(0.0, dy))) * 0.5, dy));
    Target = vec4(n * 0.5 + 0.5, texture(Map0, uv).a);
}
