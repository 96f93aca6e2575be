#version 330 core
// unsharp: the texel plus data.w times its difference from the 3 x 3 weighted mean (4 centre,
// 2 edge neighbours, 1 corners, over 16), where the difference reaches data.z; neighbours are
// taken inside the edge rectangle. Works on premultiplied colour; alpha unchanged.
layout(std140) uniform PSBuffer {
    vec4 data;
    vec4 edge;
};
uniform sampler2D Texture0;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec3 At(vec2 p)
{
    return texture(Texture0, clamp(p, edge.xy, edge.zw)).rgb;
}
void main()
{
    vec2 uv = TexCoord.xy;
    vec4 c = texture(Texture0, uv);
    vec2 s = data.xy;
    vec3 b = At(uv) * 4.0 +
             (At(uv + vec2(-s.x, 0.0)) + At(uv + vec2(s.x, 0.0)) + At(uv + vec2(0.0, -s.y)) +
              At(uv + vec2(0.0, s.y))) * 2.0 +
             At(uv + vec2(-s.x, -s.y)) + At(uv + vec2(s.x, -s.y)) + At(uv + vec2(-s.x, s.y)) +
             At(uv + vec2(s.x, s.y));
    b /= 16.0;
    vec3 d = c.rgb - b;
    vec3 keep = step(vec3(data.z), abs(d));
    Target = vec4(clamp(c.rgb + data.w * d * keep, 0.0, 1.0), c.a) * Color.a;
}
