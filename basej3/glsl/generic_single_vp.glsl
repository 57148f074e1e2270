// generic_single: one texture modulated by the vertex colour.
// Vertex side: position through the fixed-function transform, texture
// coordinates of texture 0 through its texture matrix, the colour passed on.
#version 110

attribute vec2 attr_TexCoord0;

varying vec2 var_TexColor;
varying vec4 var_Color;

void main()
{
    gl_Position = ftransform();
    var_TexColor = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_Color = gl_Color;
}
