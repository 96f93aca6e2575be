#version 330 core
// blend_modes: the content S (Texture0, unit 1) blended onto the map D (Texture1, unit 0) by
// mode data.x; both straight, taken as 0 where their alpha is not above 1/255. The map comes on
// the quad's first stage, the content on its second.
layout(std140) uniform PSBuffer {
    vec4 data;
};
uniform sampler2D Texture1Unit0;
uniform sampler2D Texture0Unit1;
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
vec3 Straight(vec4 c)
{
    return c.a > 1.0 / 255.0 ? c.rgb / c.a : vec3(0.0);
}
vec3 SoftLight(vec3 S, vec3 D)
{
    vec3 E = mix(sqrt(S), ((16.0 * S - 12.0) * S + 4.0) * S, vec3(lessThanEqual(S, vec3(0.25))));
    vec3 low = S - (1.0 - 2.0 * D) * S * (1.0 - S);
    vec3 high = S + (2.0 * D - 1.0) * (E - S);
    return mix(high, low, vec3(lessThanEqual(D, vec3(0.5))));
}
void main()
{
    vec4 d4 = texture(Texture1Unit0, TexCoord.xy);
    vec4 s4 = texture(Texture0Unit1, TexCoord.zw);
    vec3 S = Straight(s4), D = Straight(d4);
    float aS = s4.a, aD = d4.a;
    int n = int(data.x);
    vec3 B;
    if (n == 0) B = S + D;
    else if (n == 1) B = S - D;
    else if (n == 2) B = S * D;
    else if (n == 3) B = 1.0 - (1.0 - S) * (1.0 - D);
    else if (n == 4) B = max(S, D);
    else if (n == 5) B = min(S, D);
    else if (n == 6) B = mix(1.0 - 2.0 * (1.0 - S) * (1.0 - D), 2.0 * S * D, vec3(lessThanEqual(S, vec3(0.5))));
    else if (n == 7) B = mix(1.0 - 2.0 * (1.0 - S) * (1.0 - D), 2.0 * S * D, vec3(lessThanEqual(D, vec3(0.5))));
    else if (n == 8) B = SoftLight(S, D);
    else B = S;
    B = clamp(B, 0.0, 1.0);
    vec3 col = aD * ((1.0 - aS) * D + aS * B) + aS * (1.0 - aD) * S;
    Target = vec4(col, (aS * (1.0 - aD) + aD) * Color.a);
}
