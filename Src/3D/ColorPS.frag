#version 330 core
// ColorPS: the interpolated colour.
in vec4 TexCoord;
in vec4 Color;
out vec4 Target;
void main()
{
    Target = Color;
}
