#version 330 core
// ColorPS: the interpolated colour.
// The clamp changes nothing (targets hold 0 to 1) but keeps llvmpipe off its 2D fast path,
// which rounds this colour down a level: a clear's colour stays exact.
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    Target = clamp(Color, 0.0, 1.0);
}
